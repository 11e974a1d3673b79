#ifndef ZAZO_HOST_WEB_WEB_SERVER_H_
#define ZAZO_HOST_WEB_WEB_SERVER_H_

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <system_error>

namespace boost::asio {
class io_context;
}

namespace zazo::web {

struct WebServerOptions {
  std::string bind_address = "127.0.0.1";
  std::uint16_t port = 8073;  // 0 picks a free port (see WebServer::port)
  // Empty: no token. Otherwise every HTTP request must carry it as the
  // "token" query parameter. Must be TokenWellFormed.
  std::string token;
  std::size_t max_connections = 32;     // HTTP and WebSocket together
  std::size_t max_message = 16 * 1024;  // bytes of one WebSocket message
  std::size_t max_queued = 256;         // unsent messages before a socket is dropped
};

using SessionId = std::uint32_t;

// What the server reports about WebSocket sessions; called on the host loop.
class WebSessionHandler {
 public:
  virtual void OnOpen(SessionId session) = 0;
  // One text message. The handler must not block: work that runs a modal
  // dialog is posted to the loop, so this session keeps being read.
  virtual void OnMessage(SessionId session, std::string_view text) = 0;
  virtual void OnClose(SessionId session) = 0;

 protected:
  ~WebSessionHandler() = default;
};

// The page's HTTP and WebSocket server (Boost.Beast) on the host loop.
//
// GET / (and /index.html, /page.css, /page.js) serves the built-in page;
// GET /ws upgrades to the page's WebSocket. Every request passes the checks
// of request_checks.h first (Host, Origin, token); a refused request gets
// 403 (or 401 for the token) and a log line without its query, so a token is
// never written to the log. Requests are bounded (8 KiB of header, no body,
// 30 s to arrive), so are connections (max_connections; more are closed at
// once), message sizes (max_message) and each socket's send queue.
//
// Threading: everything on the io_context's one thread.
class WebServer {
 public:
  using Log = std::function<void(std::string_view)>;

  WebServer(boost::asio::io_context& io, WebServerOptions options, WebSessionHandler& handler,
            Log log);
  ~WebServer();
  WebServer(const WebServer&) = delete;
  WebServer& operator=(const WebServer&) = delete;

  // Binds and listens. An error (address in use, bad address) as a value.
  std::error_code Start();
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
