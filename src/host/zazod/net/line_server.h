#ifndef ZAZO_HOST_ZAZOD_NET_LINE_SERVER_H_
#define ZAZO_HOST_ZAZOD_NET_LINE_SERVER_H_

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>

#include "host/common/logger.h"
#include "host/common/repeat_limiter.h"
#include "host/zazod/net/boost_asio.h"
#include "host/zazod/net/line_handler.h"
#include "host/zazod/net/network_loops.h"
#include "host/zazod/net/peer_allow_list.h"
#include "host/zazod/net/request_metrics.h"
#include "platform/status.h"

namespace zazo::zazod {

struct LineServerOptions {
  std::string name;              // "rotctld" or "rigctld", for log lines
  std::size_t max_clients = 16;  // further connections are closed at once
  std::chrono::milliseconds idle_timeout{std::chrono::minutes(10)};  // 0: never
  std::size_t max_line = 1024;  // longer lines are answered RPRT -8 and skipped
  // Counts every request by command and result, and its time from the
  // line's arrival to its reply's write; null: nothing counted.
  ProtocolMetrics* metrics = nullptr;
  // Who may connect: loopback, and what is listed (--allow). Anyone else is
  // closed at once, before taking a slot, and logged.
  PeerAllowList allow{};
};

// A TCP server of one line protocol on the network threads.
//
// Every connection gets its own LineHandler from the factory. Requests are
// handled one line at a time: the reply to a line is written in one write
// before the next line is looked at, so a client that pipelines still gets
// its answers in order and Gpredict's one recv() per command sees a whole
// reply. While a request is at the driver thread, the lines behind it are
// read ahead and may overtake one another (LineHandler::Overtakes); the
// overtaken are answered, in order, just before the line that overtook
// them, and counted (overtaken()). A line over the limit gets "RPRT -8" and
// is skipped up to its newline; a half line left at disconnect is dropped
// (whole lines sent before the client shut its side are answered). Each connect and
// disconnect, every refusal (a reply whose code is an error other than -11,
// with the request made printable) and every error is logged.
//
// Threads: the server runs on the network loops. It accepts on the first
// loop and seats each connection on the loop with the fewest
// (NetworkLoops::Assign); everything a connection does then runs on that
// loop's one thread, its handler included, so connections on different
// loops run in parallel and need no strand. A queued request's reply comes
// back from the driver thread through a post to the connection's loop. A
// request the handler queues for the driver thread holds up only its own
// connection. Once a connection is up, answering a request allocates
// nothing: the framer, the reply and every pending operation's memory are
// the connection's own, reused (a connection that first reads ahead makes
// its read-ahead buffers once). Listen and Stop may be called from any
// thread, one at a time.
class LineServer {
 public:
  // Makes the handler of a new connection; `peer` is its address
  // ("127.0.0.1:40112"), as the log names it.
  using HandlerFactory = std::function<std::unique_ptr<LineHandler>(const std::string& peer)>;

  // `loops` must outlive the server and every connection it made (they
  // may outlive the server on a loop's queue).
  LineServer(NetworkLoops& loops, LineServerOptions options, HandlerFactory factory, Logger& log);
  // Told of every refused request (a reply whose code is an error other
  // than -11), on the connection's network thread: the server's name, the
  // client's address, the request as logged, the code and the handler's
  // reason. Set before Listen.
  using RefusalListener =
      std::function<void(std::string_view server, const std::string& client,
                         std::string_view request, int code, std::string_view reason)>;
  void set_refusal_listener(RefusalListener listener) { refused_ = std::move(listener); }
  ~LineServer();
  LineServer(const LineServer&) = delete;
  LineServer& operator=(const LineServer&) = delete;

  // Binds and starts accepting; a failure says why not (address in use:
  // kAlreadyInUse, bad address: kInvalidArgument, ...). Port 0 picks a free
  // port.
  Status Listen(const std::string& address, std::uint16_t port);
  std::uint16_t port() const { return port_; }
  std::size_t client_count() const;
  // Requests overtaken by the next of their connection (LineHandler), and
  // so answered without reaching the driver, since the server was made.
  std::uint64_t overtaken() const { return overtaken_.load(std::memory_order_relaxed); }

  // Stops accepting and closes every connection. Each closes on its own
  // loop, its handler gone once no request of it is at the driver.
  void Stop();

 private:
  class Connection;
  void Accept();
  void Forget(Connection* c);

  LineServerOptions options_;
  HandlerFactory factory_;
  RefusalListener refused_;
  Logger& log_;
  NetworkLoops& loops_;
  std::mutex accept_mu_;                     // guards acceptor_, retry_ and trim_ themselves
  boost::asio::ip::tcp::acceptor acceptor_;  // its handlers on the first loop
  boost::asio::steady_timer retry_;          // the next accept after a failed one
  boost::asio::steady_timer trim_;           // the heap's next trim, on the first loop
  std::size_t accept_loop_ = 0;              // where the pending accept builds its socket
  RepeatLimiter accept_failures_;            // one line a second while accepts fail
  RepeatLimiter refusals_;                   // connections over max_clients
  RepeatLimiter strangers_;                  // connections from addresses not allowed
  std::uint16_t port_ = 0;
  // Connections that must have closed since the last trim of the heap
  // before the next.
  static constexpr std::size_t kTrimAfterClosed = 16;
  // ... and how long the trim waits for their last handlers to let go.
  static constexpr std::chrono::milliseconds kTrimDelay{500};

  mutable std::mutex mu_;  // guards connections_, peak_clients_ and stopped_
  std::set<std::shared_ptr<Connection>> connections_;
  std::size_t peak_clients_ = 0;  // the most connections since the heap was last trimmed
  std::atomic<std::uint64_t> overtaken_{0};
  bool stopped_ = false;
};

}  // namespace zazo::zazod

#endif  // ZAZO_HOST_ZAZOD_NET_LINE_SERVER_H_
