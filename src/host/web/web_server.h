#ifndef ZAZO_HOST_WEB_WEB_SERVER_H_
#define ZAZO_HOST_WEB_WEB_SERVER_H_

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

#include "host/common/session_id.h"
#include "host/web/asio.h"
#include "platform/logger.h"
#include "platform/status.h"

namespace zazo::web {

struct WebServerOptions {
  std::string bind_address = "127.0.0.1";
  std::uint16_t port = 8073;  // 0 picks a free port (see WebServer::port)
  // Empty: no token. Otherwise every HTTP request must carry it as the
  // "token" query parameter. Must be TokenWellFormed.
  std::string token;
  // Connection places. A connection takes a slot only once its first
  // request has passed the checks (Host, Origin, token); until then it is
  // pending. Pending connections are few, short-lived and evicted oldest
  // first, so idle strangers cannot keep the user with the token out. A
  // checked request that finds no slot free takes one from the oldest idle
  // kept-alive HTTP connection (of its own client, when that client holds
  // its share), so kept-alive connections cannot keep the user out either.
  // WebSocket sessions are never taken: a page that sends nothing may still
  // be watched, or be in the middle of Setup, and a page closed to make
  // room would come back and take another's. A page whose peer has gone
  // (its machine asleep or off the network) answers no ping, and its
  // session ends after session_idle_timeout, so its slot comes back.
  std::chrono::milliseconds session_idle_timeout{std::chrono::seconds(60)};
  std::size_t max_connections = 32;       // slots: HTTP and WebSocket together
  std::size_t max_slots_per_address = 8;  // slots one client address may hold
  // Every loopback address (127.0.0.0/8, ::1) is one client: this
  // machine's processes share one share of the slots. Tests turn it off to
  // stand for several machines with several loopback addresses.
  bool loopback_is_one_client = true;
  std::size_t max_pending = 32;  // connections with no checked request yet
  std::size_t max_pending_per_address = 8;
  std::size_t max_message = 16 * 1024;  // bytes of one WebSocket message
  std::size_t max_queued = 256;         // unsent messages before a socket is dropped
  // GET /metrics: the text it answers (Prometheus' format), read-only and
  // without the token (who may reach the address is the bind's and the
  // firewall's business); empty: 404. Called on the server's thread.
  std::function<std::string()> metrics;
  // GET /journal/...: the page's view of the pass journal, with the token
  // like the page: the JSON for that path, or nothing for 404. Called on the
  // server's thread.
  std::function<std::optional<std::string>(std::string_view path)> journal;
  // Where the WebSocket sessions' ids come from: the process's one
  // sequence, shared with the other servers; null: one of the server's own.
  zazod::SessionIds* session_ids = nullptr;
};

using zazod::SessionId;

// What the server reports about WebSocket sessions; called on the server's
// strand.
class WebSessionHandler {
 public:
  virtual void OnOpen(SessionId session) = 0;
  // One text message. The handler must not block: work for the driver is
  // queued to the driver thread, so this session keeps being read.
  virtual void OnMessage(SessionId session, std::string_view text) = 0;
  virtual void OnClose(SessionId session) = 0;

 protected:
  ~WebSessionHandler() = default;
};

// The page's HTTP and WebSocket server (Boost.Beast) on the network threads.
//
// GET / (and /index.html, /page.css, /page.js) serves the built-in page;
// GET /ws upgrades to the page's WebSocket. Every request passes the checks
// of request_checks.h first (Host, Origin, token); a refused request gets
// 403 (or 401 for the token, 400 for a second Host header) and a log line
// without its query, so a token is never written to the log. Requests are
// bounded (8 KiB of header, no body, 30 s to arrive; the first one on a
// connection 5 s), so are connections: a new connection is pending until a
// request of it passes the checks and then takes a slot (503 when none is
// free, overall or for its address); a pending connection over the limits
// evicts the oldest pending one (of its own address first). Message sizes
// (max_message) and each socket's send queue are bounded too.
//
// Threading: the acceptor, every socket and every handler are on `strand`,
// so the server's state is never touched by two threads at once. Start
// before any thread runs the strand's io_context; Send, Close and Stop on
// the strand (from the handler's callbacks, or a handler posted to it), or
// once no thread runs it any more.
class WebServer {
 public:
  // `log` must outlive the server.
  WebServer(const Strand& strand, WebServerOptions options, WebSessionHandler& handler,
            Logger& log);
  ~WebServer();
  WebServer(const WebServer&) = delete;
  WebServer& operator=(const WebServer&) = delete;

  // Binds and listens. A failure (address in use, bad address) says which
  // address: "setup page on ADDRESS:PORT: reason".
  Status Start();
  // The port listened on (the chosen one when options.port was 0).
  std::uint16_t port() const;

  // Queues a text message for a session; unknown sessions are ignored.
  void Send(SessionId session, std::string text);
  // Closes one session (OnClose follows).
  void Close(SessionId session);
  // Stops accepting and closes every connection.
  void Stop();

 private:
  struct Impl;
  std::shared_ptr<Impl> impl_;
};

}  // namespace zazo::web

#endif  // ZAZO_HOST_WEB_WEB_SERVER_H_
