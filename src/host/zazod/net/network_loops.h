#ifndef ZAZO_HOST_ZAZOD_NET_NETWORK_LOOPS_H_
#define ZAZO_HOST_ZAZOD_NET_NETWORK_LOOPS_H_

#include <atomic>
#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "host/zazod/net/boost_asio.h"

namespace zazo::zazod {

// The network threads: a number of Asio io_contexts, each run by one thread
// of its own. A connection lives on one loop for its whole life, so
// everything it does runs on that loop's thread, one handler at a time,
// without a strand and without handing its completions to another thread;
// the loops share no queue and no lock, so they scale with the cores.
//
// Assign picks the loop for a new connection: the one with the fewest
// connections, the next in turn among equals, so that clients coming one
// after the other spread evenly and a loop freed by departures fills first.
// The Seat it returns holds the connection's place and gives it up when it
// goes.
//
// Threads: Assign, the seats and loop() from any thread. Start, Finish,
// Stop and Poll from one thread (the daemon's driver thread), in that
// order of life: Start once; then Finish or Stop to end the threads; Poll
// only while no thread runs the loops (before Start or after Finish/Stop).
// Each loop is built for one thread (concurrency hint 1): nothing but its
// own thread, or the thread that polls it while none runs, may run it.
//
// Busy polling: a loop that has just run a handler keeps polling its
// sockets for `busy_poll` before its thread sleeps. A client that sends its
// next request as soon as it has the reply (a tracker's fast poll, a
// pipelined script) then finds the loop awake, and is answered without the
// wake-up of a sleeping thread, which on a virtual machine costs more than
// the request itself. A loop with nothing to do sleeps after the window, so
// an idle daemon stays idle. Polling stops where it does not pay
// (BusyPollPolicy): after windows that caught no request, at once when
// another thread wants the loop's core, and on a loop that serves more than
// BusyPollPolicy::kMostSeated connections.
class NetworkLoops {
 public:
  // A connection's place on its loop.
  class Seat {
   public:
    Seat() = default;
    Seat(Seat&& other) noexcept
        : context_(other.context_), seated_(other.seated_), index_(other.index_) {
      other.seated_ = nullptr;
    }
    Seat& operator=(Seat&& other) noexcept;
    Seat(const Seat&) = delete;
    Seat& operator=(const Seat&) = delete;
    ~Seat() { Release(); }

    // The loop's context. Only for a seat that holds a place.
    boost::asio::io_context& loop() const { return *context_; }
    std::size_t index() const { return index_; }
    explicit operator bool() const { return seated_ != nullptr; }

   private:
    friend class NetworkLoops;
    Seat(boost::asio::io_context& context, std::atomic<std::size_t>& seated, std::size_t index);
    void Release();

    boost::asio::io_context* context_ = nullptr;
    std::atomic<std::size_t>* seated_ = nullptr;
    std::size_t index_ = 0;
  };

  // `count` loops, at least one, each polling for `busy_poll` after its
  // last handler (zero: each sleeps at once). They hold work, so their
  // threads run until Finish or Stop. Throws boost::system::system_error
  // when the system refuses a loop its descriptors.
  explicit NetworkLoops(unsigned count,
                        std::chrono::nanoseconds busy_poll = std::chrono::nanoseconds::zero());
  // Stops the loops and joins their threads; what is still queued on them
  // is destroyed with the contexts.
  ~NetworkLoops();
  NetworkLoops(const NetworkLoops&) = delete;
  NetworkLoops& operator=(const NetworkLoops&) = delete;

  std::size_t size() const { return loops_.size(); }
  std::chrono::nanoseconds busy_poll() const { return busy_poll_; }
  boost::asio::io_context& loop(std::size_t i) { return loops_[i]->context; }
  // Connections seated on loop i now.
  std::size_t seated(std::size_t i) const { return seated_[i].load(std::memory_order_relaxed); }

  // The place for a new connection (see above).
  Seat Assign() { return SeatOn(Emptiest()); }
  // The same in two steps, for a socket that must be built on its loop
  // before it is known to be kept (an accept): the loop to build it on,
  // and then its seat there.
  std::size_t Emptiest();
  Seat SeatOn(std::size_t i) { return Seat(loops_[i]->context, seated_[i], i); }

  // Makes room in every loop's reactor for its share of `connections`
  // sockets open at once, before Start. Asio keeps a socket's reactor state
  // (about 170 bytes) in a pool per loop that only grows: one made for a
  // connection in a burst outlives it, and pins the heap page it shares with
  // that burst's freed buffers, so that the burst's memory never goes back
  // to the system. Made here, the states sit together among the start-up
  // allocations and each burst reuses them. Sockets are opened and closed to
  // make them, one loop's share at a time, as the open-file limit allows;
  // returns how many states were made.
  std::size_t ReserveSockets(std::size_t connections);

  // Starts one thread per loop; each runs `thread_start` first (the
  // daemon blocks its signals there), then its loop.
  void Start(const std::function<void()>& thread_start);
  // Lets each loop run until it has nothing left to do, then joins the
  // threads: what the loops still have to finish (closing connections)
  // they finish.
  void Finish();
  // Stops every loop at once and joins the threads; queued handlers stay
  // queued.
  void Stop();
  // Runs whatever is ready on every loop, on the calling thread, and
  // returns how many handlers ran. While no thread runs the loops.
  std::size_t Poll();

 private:
  struct Loop {
    // The loop's reactor (its epoll, wake-up event and timer: three
    // descriptors) is made here, where a failure is the daemon's to
    // report, not on the first connection, where it would end a thread.
    Loop() : context(1), work(boost::asio::make_work_guard(context)) {
      boost::asio::steady_timer make_reactor(context);
    }
    boost::asio::io_context context;
    boost::asio::executor_work_guard<boost::asio::io_context::executor_type> work;
  };
  // Runs `context` on the calling thread until it is stopped or out of
  // work; `seated`: the loop's connections now.
  static void Run(boost::asio::io_context& context, std::chrono::nanoseconds busy_poll,
                  const std::atomic<std::size_t>& seated);
  void Join();

  std::chrono::nanoseconds busy_poll_;
  // Before the loops: a connection destroyed with its loop's queue gives
  // its seat back here.
  std::unique_ptr<std::atomic<std::size_t>[]> seated_;
  std::vector<std::unique_ptr<Loop>> loops_;
  std::atomic<std::size_t> turn_{0};  // where the search for the emptiest loop starts
  std::vector<std::thread> threads_;
};

}  // namespace zazo::zazod

#endif  // ZAZO_HOST_ZAZOD_NET_NETWORK_LOOPS_H_
