#include "host/zazod/net/network_loops.h"

#include <fcntl.h>
#include <sched.h>
#include <unistd.h>

#include <cstdlib>
#include <optional>

#include "host/linux/thread_name.h"
#include "host/zazod/net/busy_poll_policy.h"

namespace zazo::zazod {

NetworkLoops::Seat::Seat(boost::asio::io_context& context, std::atomic<std::size_t>& seated,
                         std::size_t index)
    : context_(&context), seated_(&seated), index_(index) {
  seated_->fetch_add(1, std::memory_order_relaxed);
}

NetworkLoops::Seat& NetworkLoops::Seat::operator=(Seat&& other) noexcept {
  if (this != &other) {
    Release();
    context_ = other.context_;
    seated_ = other.seated_;
    index_ = other.index_;
    other.seated_ = nullptr;
  }
  return *this;
}

void NetworkLoops::Seat::Release() {
  if (seated_ == nullptr) return;
  seated_->fetch_sub(1, std::memory_order_relaxed);
  seated_ = nullptr;
}

NetworkLoops::NetworkLoops(unsigned count, std::chrono::nanoseconds busy_poll)
    : busy_poll_(busy_poll) {
  const unsigned n = count == 0 ? 1 : count;
  seated_ = std::make_unique<std::atomic<std::size_t>[]>(n);
  loops_.reserve(n);
  for (unsigned i = 0; i < n; ++i) {
    seated_[i].store(0, std::memory_order_relaxed);
    loops_.push_back(std::make_unique<Loop>());
  }
}

NetworkLoops::~NetworkLoops() {
  Stop();
  // The queued handlers go with their contexts, and with them the
  // connections they hold.
  loops_.clear();
}

std::size_t NetworkLoops::Emptiest() {
  // A relaxed look at the counts is enough: two connections that arrive at
  // once may land on the same loop, and the next ones even it out.
  const std::size_t n = loops_.size();
  const std::size_t start = turn_.fetch_add(1, std::memory_order_relaxed) % n;
  std::size_t best = start;
  std::size_t fewest = seated(start);
  for (std::size_t k = 1; k < n && fewest > 0; ++k) {
    const std::size_t i = (start + k) % n;
    const std::size_t here = seated(i);
    if (here < fewest) {
      best = i;
      fewest = here;
    }
  }
  return best;
}

std::size_t NetworkLoops::ReserveSockets(std::size_t connections) {
  // Assign deals connections out evenly, give or take two that arrive at
  // once; the slack covers that and the listeners.
  constexpr std::size_t kSlack = 4;
  const std::size_t share = (connections + loops_.size() - 1) / loops_.size() + kSlack;
  std::vector<boost::asio::ip::tcp::socket> open;
  open.reserve(share);
  std::size_t made = 0;
  for (const std::unique_ptr<Loop>& loop : loops_) {
    for (std::size_t k = 0; k < share; ++k) {
      boost::asio::ip::tcp::socket socket(loop->context);
      boost::system::error_code ec;
      socket.open(boost::asio::ip::tcp::v4(), ec);
      if (ec) break;  // out of descriptors: the room made so far is kept
      open.push_back(std::move(socket));
    }
    made += open.size();
    open.clear();  // closed: their states wait in the loop's pool
  }
  return made;
}

void NetworkLoops::Start(const std::function<void()>& thread_start) {
  for (std::size_t i = 0; i < loops_.size(); ++i) {
    threads_.emplace_back([&context = loops_[i]->context, &seated = seated_[i], thread_start,
                           busy_poll = busy_poll_,
                           name = NetworkThreadName(static_cast<unsigned>(i))] {
      NameThisThread(name);
      if (thread_start) thread_start();
      Run(context, busy_poll, seated);
    });
  }
}

namespace {

// The calling thread's time spent waiting for a core since it started, from
// the scheduler's own count (/proc/thread-self/schedstat: run time, run
// delay, time slices, in nanoseconds); nothing where the kernel keeps none.
class RunQueueClock {
 public:
  RunQueueClock() : fd_(::open("/proc/thread-self/schedstat", O_RDONLY | O_CLOEXEC)) {}
  ~RunQueueClock() {
    if (fd_ >= 0) ::close(fd_);
  }
  RunQueueClock(const RunQueueClock&) = delete;
  RunQueueClock& operator=(const RunQueueClock&) = delete;

  std::optional<std::chrono::nanoseconds> Waited() const {
    if (fd_ < 0) return std::nullopt;
    char text[128];
    const ssize_t n = ::pread(fd_, text, sizeof text - 1, 0);
    if (n <= 0) return std::nullopt;
    text[n] = '\0';
    char* end = nullptr;
    std::strtoull(text, &end, 10);  // time on a core
    char* after = nullptr;
    const unsigned long long waited = std::strtoull(end, &after, 10);
    if (after == end) return std::nullopt;
    return std::chrono::nanoseconds(static_cast<std::int64_t>(waited));
  }

 private:
  int fd_;
};

}  // namespace

void NetworkLoops::Run(boost::asio::io_context& context, std::chrono::nanoseconds busy_poll,
                       const std::atomic<std::size_t>& seated) {
  if (busy_poll <= std::chrono::nanoseconds::zero()) {
    context.run();
    return;
  }
  using Clock = BusyPollPolicy::Clock;
  // poll() runs what is ready without sleeping; run_one() sleeps until a
  // handler runs. Either stops the context once the loop has no work left
  // (after Finish), as run() would.
  BusyPollPolicy policy;
  const RunQueueClock run_queue;
  // The run delay when last looked at: only after a long turn, and as a
  // window opens, so that a quick turn pays no system call.
  std::optional<std::chrono::nanoseconds> queued_before;
  // How long the thread waited for a core since the last look, where the
  // kernel tells.
  auto queued_since = [&]() -> std::optional<Clock::duration> {
    const std::optional<std::chrono::nanoseconds> now = run_queue.Waited();
    std::optional<Clock::duration> out;
    if (now && queued_before) out = *now - *queued_before;
    queued_before = now;
    return out;
  };
  auto yielded = [&](Clock::duration took, Clock::time_point at) {
    return took <= BusyPollPolicy::kContendedYield || policy.Yielded(took, at, queued_since());
  };
  bool polling = false;
  bool idle_seen = false;  // the window has found nothing ready at least once
  bool caught = false;     // ... and then a request came
  Clock::time_point awake_until{};
  while (!context.stopped()) {
    const Clock::time_point before = polling ? Clock::now() : Clock::time_point{};
    if (context.poll() > 0) {
      if (polling) {
        caught = caught || idle_seen;
        awake_until = Clock::now() + busy_poll;
      }
      continue;
    }
    const Clock::time_point now = Clock::now();
    if (polling && now < awake_until) {
      // A look that found nothing, or a yield, that took long was
      // preempted: another thread (a neighbour, a client on the same
      // machine, the driver thread) wants this core, and the loop sleeps
      // instead, as it must to keep its wake-up preference.
      idle_seen = true;
      polling = yielded(now - before, now);
      if (!polling) continue;
      sched_yield();
      const Clock::time_point after = Clock::now();
      polling = yielded(after - now, after);
      continue;
    }
    if (polling) policy.WindowEnded(caught, now);
    if (context.stopped()) break;
    context.run_one();
    const Clock::time_point woke = Clock::now();
    polling = policy.ShouldPoll(woke, seated.load(std::memory_order_relaxed));
    if (polling) queued_before = run_queue.Waited();
    idle_seen = caught = false;
    awake_until = woke + busy_poll;
  }
}

void NetworkLoops::Finish() {
  for (const std::unique_ptr<Loop>& loop : loops_) loop->work.reset();
  Join();
}

void NetworkLoops::Stop() {
  for (const std::unique_ptr<Loop>& loop : loops_) {
    loop->work.reset();
    loop->context.stop();
  }
  Join();
}

std::size_t NetworkLoops::Poll() {
  std::size_t ran = 0;
  for (const std::unique_ptr<Loop>& loop : loops_) {
    loop->context.restart();
    ran += loop->context.poll();
  }
  return ran;
}

void NetworkLoops::Join() {
  for (std::thread& t : threads_) t.join();
  threads_.clear();
}

}  // namespace zazo::zazod
