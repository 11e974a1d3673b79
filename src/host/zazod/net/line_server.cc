#include "host/zazod/net/line_server.h"

#include <array>

#include "host/zazod/hamlib/hamlib_reply.h"
#include "host/zazod/net/line_framer.h"
#include "host/zazod/net/repeat_limiter.h"

namespace zazo::zazod {

namespace asio = boost::asio;
using asio::ip::tcp;

namespace {

// How long a failed accept waits before the next try.
constexpr std::chrono::milliseconds kAcceptRetry{200};

// A request as it can go into a log line: printable ASCII as it is, other
// bytes as \xHH, at most 60 characters of it.
std::string Printable(std::string_view line) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  for (char c : line) {
    if (out.size() >= 60) {
      out += "...";
      break;
    }
    unsigned char u = static_cast<unsigned char>(c);
    if (u >= 0x20 && u < 0x7f) {
      out.push_back(c);
    } else {
      out += "\\x";
      out.push_back(kHex[u >> 4]);
      out.push_back(kHex[u & 15]);
    }
  }
  return out;
}

}  // namespace

class LineServer::Connection : public std::enable_shared_from_this<Connection> {
 public:
  Connection(LineServer& server, tcp::socket socket, std::unique_ptr<LineHandler> handler)
      : server_(server),
        socket_(std::move(socket)),
        idle_(socket_.get_executor()),
        framer_(server.options_.max_line),
        handler_(std::move(handler)) {
    boost::system::error_code ec;
    tcp::endpoint peer = socket_.remote_endpoint(ec);
    peer_ = ec ? std::string("unknown peer")
               : peer.address().to_string() + ":" + std::to_string(peer.port());
  }

  const std::string& peer() const { return peer_; }

  void Start() {
    ArmIdleTimer();
    Read();
  }

  // Closes the socket and drops the handler (ending its session) at once;
  // pending operations complete with an error and find nothing to do.
  void Close(const std::string& why) {
    if (!handler_) return;
    LogHeldBack(refusals_.TakeHeldBack());
    if (framer_.pending() > 0) {
      server_.log_.Line(server_.options_.name + ": " + peer_ + ": dropped a half line of " +
                        std::to_string(framer_.pending()) + " bytes");
    }
    handler_.reset();
    boost::system::error_code ignored;
    idle_.cancel();
    socket_.shutdown(tcp::socket::shutdown_both, ignored);
    socket_.close(ignored);
    server_.log_.Line(server_.options_.name + ": " + peer_ + " disconnected (" + why + ")");
    server_.Forget(this);  // may destroy *this once handlers let go
  }

 private:
  // A client that floods refused requests gets a few log lines, then one
  // summary a second: the log stays readable and small.
  bool AdmitRefusal() {
    const RepeatLimiter::Verdict v = refusals_.Admit(RepeatLimiter::Clock::now());
    LogHeldBack(v.held_back);
    return v.log;
  }
  void LogHeldBack(std::uint64_t n) {
    if (n == 0) return;
    server_.log_.Line(server_.options_.name + ": " + peer_ + ": " + std::to_string(n) +
                      " more refusals not logged");
  }

  void ArmIdleTimer() {
    if (server_.options_.idle_timeout.count() <= 0) return;
    idle_.expires_after(server_.options_.idle_timeout);
    idle_.async_wait([self = shared_from_this()](const boost::system::error_code& ec) {
      if (!ec && self->handler_) self->Close("idle timeout");
    });
  }

  void Read() {
    socket_.async_read_some(
        asio::buffer(buffer_),
        [self = shared_from_this()](const boost::system::error_code& ec, std::size_t n) {
          if (!self->handler_) return;
          if (ec) {
            self->Close(ec == asio::error::eof ? "closed by peer" : ec.message());
            return;
          }
          self->framer_.Feed(std::string_view(self->buffer_.data(), n));
          self->Process();
        });
  }

  // Handles buffered lines until one needs a write, which resumes this after
  // it completes; reads again when the buffer holds no complete line.
  void Process() {
    while (handler_) {
      std::optional<LineFramer::Item> item = framer_.Next();
      if (!item) {
        Read();
        return;
      }
      // Only a complete request keeps the connection from its idle timeout:
      // bytes that never make a line do not.
      ArmIdleTimer();
      LineReply reply;
      if (item->kind == LineFramer::Item::Kind::kTooLong) {
        if (AdmitRefusal()) {
          server_.log_.Line(server_.options_.name + ": " + peer_ + ": line longer than " +
                            std::to_string(server_.options_.max_line) + " bytes refused");
        }
        reply.bytes = Rprt(kRigEproto);
      } else {
        reply = handler_->HandleLine(item->line);
        // A refused request is worth a log line; "not available" is what
        // Gpredict's PTT read gets every second, so it is not.
        if (reply.code < 0 && reply.code != kRigEnavail && AdmitRefusal()) {
          server_.log_.Line(server_.options_.name + ": " + peer_ + ": '" + Printable(item->line) +
                            "' refused: RPRT " + std::to_string(reply.code));
        }
        if (server_.log_.Wants(Verbosity::kRequests)) {
          server_.log_.Line(server_.options_.name + ": " + peer_ + ": '" + Printable(item->line) +
                            "' -> '" + Printable(reply.bytes) + "'");
        }
      }
      if (reply.bytes.empty()) {
        if (reply.close) {
          Close("quit");
          return;
        }
        continue;
      }
      out_ = std::move(reply.bytes);
      bool close = reply.close;
      asio::async_write(
          socket_, asio::buffer(out_),
          [self = shared_from_this(), close](const boost::system::error_code& ec, std::size_t) {
            if (!self->handler_) return;
            if (ec) {
              self->Close("write failed: " + ec.message());
            } else if (close) {
              self->Close("quit");
            } else {
              self->Process();
            }
          });
      return;
    }
  }

  LineServer& server_;
  tcp::socket socket_;
  asio::steady_timer idle_;
  LineFramer framer_;
  std::unique_ptr<LineHandler> handler_;
  std::array<char, 4096> buffer_{};
  std::string out_;
  std::string peer_;
  RepeatLimiter refusals_;
};

LineServer::LineServer(asio::io_context& io, LineServerOptions options, HandlerFactory factory,
                       Logger& log)
    : options_(std::move(options)),
      factory_(std::move(factory)),
      log_(log),
      acceptor_(io),
      retry_(io),
      accept_failures_(1),
      refusals_(5) {}

LineServer::~LineServer() { Stop(); }

Status LineServer::Listen(const std::string& address, std::uint16_t port) {
  boost::system::error_code ec;
  asio::ip::address addr = asio::ip::make_address(address, ec);
  if (ec) return Status::InvalidArgument("bad address '" + address + "'");
  tcp::endpoint endpoint(addr, port);
  acceptor_.open(endpoint.protocol(), ec);
  if (!ec) acceptor_.set_option(tcp::acceptor::reuse_address(true), ec);
  if (!ec) acceptor_.bind(endpoint, ec);
  if (!ec) acceptor_.listen(asio::socket_base::max_listen_connections, ec);
  if (ec) {
    boost::system::error_code ignored;
    acceptor_.close(ignored);
    return Status::FromErrorCode("cannot listen on " + address + ":" + std::to_string(port),
                                 std::error_code(ec.value(), std::system_category()));
  }
  port_ = acceptor_.local_endpoint(ec).port();
  Accept();
  return Status::Ok();
}

void LineServer::Accept() {
  acceptor_.async_accept([this](const boost::system::error_code& ec, tcp::socket socket) {
    if (ec == asio::error::operation_aborted || !acceptor_.is_open()) return;
    if (ec) {
      // Out of descriptors and the like: the connection waits in the
      // backlog. Try again shortly rather than spin, and say so once a
      // second at most; the open connections are served meanwhile.
      const RepeatLimiter::Verdict v = accept_failures_.Admit(RepeatLimiter::Clock::now());
      if (v.held_back > 0 || v.log) {
        log_.Line(options_.name + ": accept failed: " + ec.message() +
                  (v.held_back > 0 ? " (" + std::to_string(v.held_back) + " more since)" : "") +
                  "; retrying");
      }
      retry_.expires_after(kAcceptRetry);
      retry_.async_wait([this](const boost::system::error_code& e) {
        if (!e && acceptor_.is_open()) Accept();
      });
      return;
    }
    if (connections_.size() >= options_.max_clients) {
      const RepeatLimiter::Verdict v = refusals_.Admit(RepeatLimiter::Clock::now());
      if (v.held_back > 0) {
        log_.Line(options_.name + ": " + std::to_string(v.held_back) +
                  " more connections refused, not logged");
      }
      if (v.log) {
        boost::system::error_code peer_ec;
        tcp::endpoint peer = socket.remote_endpoint(peer_ec);
        log_.Line(options_.name + ": refused " +
                  (peer_ec ? std::string("a client")
                           : peer.address().to_string() + ":" + std::to_string(peer.port())) +
                  ": " + std::to_string(options_.max_clients) + " clients already connected");
      }
      boost::system::error_code ignored;
      socket.close(ignored);
    } else {
      boost::system::error_code ignored;
      socket.set_option(tcp::no_delay(true), ignored);  // replies are single small writes
      auto c = std::make_shared<Connection>(*this, std::move(socket), factory_());
      connections_.insert(c);
      log_.Line(options_.name + ": " + c->peer() + " connected (" +
                std::to_string(connections_.size()) + " of " +
                std::to_string(options_.max_clients) + ")");
      c->Start();
    }
    Accept();
  });
}

void LineServer::Forget(Connection* c) {
  for (auto it = connections_.begin(); it != connections_.end(); ++it) {
    if (it->get() == c) {
      connections_.erase(it);
      return;
    }
  }
}

void LineServer::Stop() {
  boost::system::error_code ignored;
  acceptor_.close(ignored);
  retry_.cancel();
  // Close() removes each connection from the set.
  while (!connections_.empty()) {
    std::shared_ptr<Connection> c = *connections_.begin();
    c->Close("daemon stopping");
  }
}

}  // namespace zazo::zazod
