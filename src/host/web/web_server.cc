// The one translation unit that includes Boost.Beast: its headers are heavy,
// so the rest of the library sees the server only through web_server.h.
#include "host/web/web_server.h"

// clang-format off
#include "host/web/asio.h"  // before any other Boost header
// clang-format on

#include <algorithm>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>
#include <chrono>
#include <deque>
#include <list>
#include <map>
#include <optional>

#include "host/common/repeat_limiter.h"
#include "host/web/page_assets.h"
#include "host/web/request_checks.h"

namespace zazo::web {
namespace {

namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
namespace net = boost::asio;
using tcp = net::ip::tcp;

// Applies once the connection holds a slot, including the idle wait for its next request.
constexpr std::chrono::seconds kRequestTimeout{30};
// A connection that has not sent one request passing the checks is a
// stranger: it gets little time.
constexpr std::chrono::seconds kFirstRequestTimeout{5};
// A longer header makes the read fail, which OnRead answers with 400.
constexpr std::uint32_t kHeaderLimit = 8 * 1024;
constexpr std::string_view kQueryPlaceholder = "__ZAZO_QUERY__";

// The view shares the header's memory, so it is valid only as long as the request it came from.
std::string_view Sv(beast::string_view s) { return {s.data(), s.size()}; }

// A dual-stack listener reports IPv4 peers as mapped IPv6 addresses. Unwrapping them gives a host
// one text in either form, which matters because this text is the key of the per-address limits.
std::string AddressText(const net::ip::address& a) {
  if (a.is_v6() && a.to_v6().is_v4_mapped()) {
    return net::ip::make_address_v4(net::ip::v4_mapped, a.to_v6()).to_string();
  }
  return a.to_string();
}

// A request path as it may appear in the log: printable, short, no query.
std::string LoggablePath(std::string_view target) {
  // Spaces, control characters and bytes above ASCII become '?', whether `char` is signed or not,
  // so a path cannot break the log line.
  std::string out;
  for (char c : TargetPath(target).substr(0, 80)) {
    out.push_back(c >= 0x21 && c < 0x7F ? c : '?');
  }
  return out;
}

}  // namespace

struct WebServer::Impl : std::enable_shared_from_this<Impl> {
  class HttpSession;
  class WsSession;

  // Holds one of the server's connection places, counted for its client
  // address too, for as long as it lives.
  class Slot {
   public:
    // Takes the place without testing the limits; the caller asks SlotFree first.
    Slot(std::shared_ptr<Impl> impl, std::string address)
        : impl_(std::move(impl)), address_(std::move(address)) {
      ++impl_->connections;
      ++impl_->slots_by_address[address_];
    }
    ~Slot() {
      // A moved-from Slot has a null `impl_` and gives nothing back, so each place is released
      // once. The address entry goes at zero, so the map holds only addresses in use.
      if (!impl_) return;
      --impl_->connections;
      const auto it = impl_->slots_by_address.find(address_);
      if (it != impl_->slots_by_address.end() && --it->second == 0) {
        impl_->slots_by_address.erase(it);
      }
    }
    // Passes the place on without touching the counts, as when an HTTP connection becomes a
    // WebSocket.
    Slot(Slot&& o) noexcept : impl_(std::move(o.impl_)), address_(std::move(o.address_)) {}
    Slot(const Slot&) = delete;
    Slot& operator=(const Slot&) = delete;
    Slot& operator=(Slot&&) = delete;

   private:
    std::shared_ptr<Impl> impl_;
    std::string address_;
  };

  // The client a connection's slots count for: its address, or this
  // machine as a whole.
  std::string ClientOf(const std::string& address) const {
    return opt.loopback_is_one_client && IsLoopbackAddress(address) ? std::string("this machine")
                                                                    : address;
  }
  // Whether a connection from client `address` may take a slot now.
  bool SlotFree(const std::string& address) const {
    if (connections >= opt.max_connections) return false;
    const auto it = slots_by_address.find(address);
    return it == slots_by_address.end() || it->second < opt.max_slots_per_address;
  }

  // A connection that has passed no checks yet, oldest first.
  struct Pending {
    std::string address;
    // Weak, so the list does not keep a connection alive; its outstanding read or write does.
    std::weak_ptr<HttpSession> session;
  };
  using PendingList = std::list<Pending>;
  // Makes room for one more pending connection from `address`.
  void EvictForPending(const std::string& address);
  // Kept-alive HTTP connections that hold a slot and wait for their next
  // request, oldest first.
  using IdleList = std::list<Pending>;
  // Frees a slot for a checked request of client `address` by closing an
  // idle kept-alive connection; whether a slot is free now.
  bool EvictIdleFor(const std::string& address);
  // Logs refusals and evictions at most once a second, with a count.
  void LogCrowded(const std::string& what);
  // Logs a refused request: the first few of a second, then a count, so a
  // flood of bad requests cannot fill the log.
  void LogRefusal(const std::string& line);

  Impl(const Strand& s, WebServerOptions o, WebSessionHandler& h, Logger& l)
      : strand(s), opt(std::move(o)), handler(h), log(l), acceptor(s), retry(s) {}

  void Log(Severity severity, const std::string& line) { log.Line(severity, line); }
  void Accept();

  Strand strand;
  WebServerOptions opt;
  WebSessionHandler& handler;
  Logger& log;
  tcp::acceptor acceptor;
  net::steady_timer retry;
  std::uint16_t port = 0;
  std::size_t connections = 0;
  std::map<std::string, std::size_t> slots_by_address;
  PendingList pending;
  IdleList idle;
  // One line a second, with the count held back since the last.
  zazod::RepeatLimiter crowded_log{1};
  zazod::RepeatLimiter accept_failure_log{1};
  // A few refused requests, then one count a second.
  zazod::RepeatLimiter refusal_log{5};
  bool stopped = false;
  zazod::SessionIds own_session_ids;  // unless the options name the process's
  std::uint64_t next_http = 1;
  // For lookup only: the sessions own themselves through their handlers, so an entry may have
  // expired and must be locked before use.
  std::map<SessionId, std::weak_ptr<WsSession>> sessions;
  std::map<std::uint64_t, std::weak_ptr<HttpSession>> http_sessions;
};

class WebServer::Impl::WsSession : public std::enable_shared_from_this<WsSession> {
 public:
  WsSession(std::shared_ptr<Impl> impl, beast::tcp_stream stream, Slot slot, SessionId id)
      : impl_(std::move(impl)), ws_(std::move(stream)), slot_(std::move(slot)), id_(id) {}

  void Accept(http::request<http::empty_body> request) {
    beast::get_lowest_layer(ws_).expires_never();
    // A page can sit idle for long (a user reading the calibration text):
    // pings (one after half the idle time without a frame) keep its socket,
    // and with it the setup, alive; a peer that answers no ping for the idle
    // time is gone.
    auto timeout = websocket::stream_base::timeout::suggested(beast::role_type::server);
    timeout.idle_timeout = impl_->opt.session_idle_timeout;
    timeout.keep_alive_pings = true;
    ws_.set_option(timeout);
    ws_.read_message_max(impl_->opt.max_message);
    ws_.async_accept(request, [self = shared_from_this()](beast::error_code ec) {
      if (ec || self->impl_->stopped) return;
      self->impl_->sessions[self->id_] = self;
      self->open_ = true;
      self->impl_->handler.OnOpen(self->id_);
      self->Read();
    });
  }

  void Send(std::string text) {
    if (closing_) return;
    if (queue_.size() >= impl_->opt.max_queued) {
      impl_->Log(Severity::kWarning,
                 "web: session " + std::to_string(id_) + " reads too slowly; closing it");
      Close();
      return;
    }
    queue_.push_back(std::move(text));
    if (!writing_) Write();
  }

  // Closes once everything queued so far has gone out (an error reply
  // before the close, say).
  void Close() {
    if (closing_) return;
    closing_ = true;
    // With a write under way, its completion handler sends the close once the queue is empty.
    if (!writing_) SendClose();
  }

  // Drops the socket without a closing handshake; outstanding operations then complete with an
  // error and let go of the session.
  void Kill() {
    beast::error_code ec;
    beast::get_lowest_layer(ws_).socket().close(ec);
  }

 private:
  void Read() {
    ws_.async_read(buffer_, [self = shared_from_this()](beast::error_code ec, std::size_t) {
      self->OnRead(ec);
    });
  }

  void OnRead(beast::error_code ec) {
    if (ec) {
      if (ec == websocket::error::message_too_big) {
        impl_->Log(Severity::kNotice,
                   "web: session " + std::to_string(id_) + " sent an oversized message");
      }
      Finish();
      return;
    }
    std::string text = beast::buffers_to_string(buffer_.data());
    buffer_.consume(buffer_.size());
    if (!impl_->stopped) impl_->handler.OnMessage(id_, text);
    if (!closing_ && !impl_->stopped) Read();
  }

  void Write() {
    writing_ = true;
    ws_.text(true);
    // The write uses the string in place. Pushing to the back of a deque leaves references to its
    // elements valid, so Send may queue more meanwhile, but the front must stay until completion.
    ws_.async_write(net::buffer(queue_.front()),
                    [self = shared_from_this()](beast::error_code ec, std::size_t) {
                      self->writing_ = false;
                      if (ec) return;  // the read side sees the failure and finishes
                      self->queue_.pop_front();
                      if (!self->queue_.empty()) {
                        self->Write();
                      } else if (self->closing_) {
                        self->SendClose();
                      }
                    });
  }

  void SendClose() {
    ws_.async_close(websocket::close_code::normal,
                    [self = shared_from_this()](beast::error_code) {});
  }

  void Finish() {
    // Removes the id before OnClose, so anything the handler sends to this session finds no entry
    // and is dropped.
    if (finished_) return;
    finished_ = true;
    impl_->sessions.erase(id_);
    if (open_ && !impl_->stopped) impl_->handler.OnClose(id_);
  }

  std::shared_ptr<Impl> impl_;
  websocket::stream<beast::tcp_stream> ws_;
  Slot slot_;
  SessionId id_;
  beast::flat_buffer buffer_;
  std::deque<std::string> queue_;
  bool writing_ = false;
  bool closing_ = false;
  bool open_ = false;
  bool finished_ = false;
};

class WebServer::Impl::HttpSession : public std::enable_shared_from_this<HttpSession> {
 public:
  HttpSession(std::shared_ptr<Impl> impl, tcp::socket socket, std::string address)
      : impl_(std::move(impl)),
        stream_(std::move(socket)),
        address_(std::move(address)),
        client_(impl_->ClientOf(address_)) {
    beast::error_code ec;
    const auto local = stream_.socket().local_endpoint(ec);
    const auto remote = stream_.socket().remote_endpoint(ec);
    self_.bound_address = impl_->opt.bind_address;
    self_.local_address = ec ? std::string() : AddressText(local.address());
    self_.port = impl_->port;
    peer_ = ec ? std::string("?") : address_ + ":" + std::to_string(remote.port());
  }
  ~HttpSession() {
    LeavePending();
    LeaveIdle();
  }

  // Starts reading as a pending connection, entered in the pending list.
  void Start() {
    pending_at_ = impl_->pending.insert(impl_->pending.end(), {client_, weak_from_this()});
    Read();
  }

  void Kill() {
    beast::error_code ec;
    stream_.socket().close(ec);
  }

  // Closes a pending connection to make room; it leaves the list at once.
  void Evict() {
    LeavePending();
    Kill();
  }
  // Closes an idle kept-alive connection; its slot is free at once.
  void EvictIdle() {
    LeaveIdle();
    slot_.reset();
    Kill();
  }

 private:
  void LeavePending() {
    if (!pending_at_) return;
    impl_->pending.erase(*pending_at_);
    pending_at_.reset();
  }
  void LeaveIdle() {
    if (!idle_at_) return;
    impl_->idle.erase(*idle_at_);
    idle_at_.reset();
  }

  void Read() {
    // Between requests a connection with a slot is idle: a checked request
    // that finds no slot may take it.
    if (slot_ && !idle_at_) {
      idle_at_ = impl_->idle.insert(impl_->idle.end(), {client_, weak_from_this()});
    }
    parser_.emplace();
    parser_->header_limit(kHeaderLimit);
    parser_->body_limit(0);
    stream_.expires_after(slot_ ? kRequestTimeout : kFirstRequestTimeout);
    http::async_read(
        stream_, buffer_, *parser_,
        [self = shared_from_this()](beast::error_code ec, std::size_t) { self->OnRead(ec); });
  }

  void OnRead(beast::error_code ec) {
    LeaveIdle();
    if (ec == http::error::end_of_stream) return Shutdown();
    if (ec) {
      if (ec != beast::error::timeout && ec != net::error::operation_aborted) {
        impl_->LogRefusal("web: " + peer_ + " bad request (" + ec.message() + ")");
        return Respond(http::status::bad_request, "Bad request.\n", "text/plain", false, 11);
      }
      return;
    }
    http::request<http::empty_body> req = parser_->release();
    const std::string_view target = Sv(req.target());
    const std::string path = std::string(TargetPath(target));
    const std::string what = std::string(Sv(req.method_string())) + " " + LoggablePath(target);
    const auto refuse = [&](http::status status, const char* reason, const char* body) {
      impl_->LogRefusal("web: " + peer_ + " " + what + " refused: " + reason);
      Respond(status, body, "text/plain; charset=utf-8", false, req.version());
    };

    if (req.count(http::field::host) > 1) {
      impl_->LogRefusal("web: " + peer_ + " " + what + " refused: two Host headers");
      return Respond(http::status::bad_request, "Bad request: one Host header, please.\n",
                     "text/plain; charset=utf-8", false, req.version());
    }
    // Only one would be checked; a browser never sends two.
    if (req.count(http::field::origin) > 1) {
      impl_->LogRefusal("web: " + peer_ + " " + what + " refused: two Origin headers");
      return Respond(http::status::bad_request, "Bad request: one Origin header, please.\n",
                     "text/plain; charset=utf-8", false, req.version());
    }
    if (!HostAllowed(Sv(req[http::field::host]), self_)) {
      return refuse(http::status::forbidden, "foreign Host",
                    "Forbidden: this server answers only for its own address.\n");
    }
    const auto origin = req.find(http::field::origin);
    const bool has_origin = origin != req.end();
    if (!OriginAllowed(has_origin, has_origin ? Sv(origin->value()) : std::string_view(), self_)) {
      return refuse(http::status::forbidden, "foreign Origin",
                    "Forbidden: requests from other sites are not answered.\n");
    }
    const bool metrics = path == "/metrics" && impl_->opt.metrics;
    if (!impl_->opt.token.empty() && !metrics) {
      const auto token = QueryParameter(target, "token");
      if (!token || !SecretsEqual(*token, impl_->opt.token)) {
        return refuse(http::status::unauthorized, "missing or wrong token",
                      "Unauthorized: open the page with its token.\n");
      }
    }
    // Checked: from here on the connection is the page's, and needs a slot.
    if (!slot_) {
      LeavePending();
      if (!impl_->SlotFree(client_) && !impl_->EvictIdleFor(client_)) {
        impl_->LogCrowded("no connection slot free for " + address_);
        return Respond(http::status::service_unavailable,
                       "Busy: too many connections; try again shortly.\n",
                       "text/plain; charset=utf-8", false, req.version());
      }
      slot_ = std::make_unique<Slot>(impl_, client_);
    }
    if (websocket::is_upgrade(req)) {
      if (path != "/ws") return refuse(http::status::not_found, "no such socket", "Not found.\n");
      if (!has_origin) {
        return refuse(http::status::forbidden, "WebSocket without Origin",
                      "Forbidden: the page's socket needs its Origin.\n");
      }
      const SessionId id =
          (impl_->opt.session_ids != nullptr ? *impl_->opt.session_ids : impl_->own_session_ids)
              .Next();
      impl_->Log(Severity::kInfo, "web: " + peer_ + " opened session " + std::to_string(id));
      auto ws = std::make_shared<WsSession>(impl_, std::move(stream_), std::move(*slot_), id);
      slot_.reset();
      ws->Accept(std::move(req));
      return;
    }
    if (req.method() != http::verb::get && req.method() != http::verb::head) {
      return refuse(http::status::method_not_allowed, "method", "Method not allowed.\n");
    }
    if (metrics) {
      return Respond(http::status::ok, impl_->opt.metrics(),
                     "text/plain; version=0.0.4; charset=utf-8", req.keep_alive(), req.version(),
                     req.method() == http::verb::head);
    }
    if (path.rfind("/journal/", 0) == 0 && impl_->opt.journal) {
      std::optional<std::string> json = impl_->opt.journal(path);
      if (!json) return refuse(http::status::not_found, "no such pass", "Not found.\n");
      return Respond(http::status::ok, std::move(*json), "application/json", req.keep_alive(),
                     req.version(), req.method() == http::verb::head);
    }
    const PageAsset* asset = FindPageAsset(path);
    if (asset == nullptr) return refuse(http::status::not_found, "no such page", "Not found.\n");
    std::string body(reinterpret_cast<const char*>(asset->data), asset->size);
    if (const auto at = body.find(kQueryPlaceholder); at != std::string::npos) {
      // The token is the configured one (just compared equal) and URL-safe
      // by construction, so it goes into the page unescaped.
      const std::string query = impl_->opt.token.empty() ? "" : "?token=" + impl_->opt.token;
      for (auto p = at; p != std::string::npos;
           p = body.find(kQueryPlaceholder, p + query.size())) {
        body.replace(p, kQueryPlaceholder.size(), query);
      }
    }
    Respond(http::status::ok, std::move(body), asset->content_type, req.keep_alive(), req.version(),
            req.method() == http::verb::head);
  }

  void Respond(http::status status, std::string body, const char* type, bool keep_alive,
               unsigned version, bool head = false) {
    // The write refers to the response until it completes, so the handler holds it as well.
    auto res = std::make_shared<http::response<http::string_body>>(status, version);
    res->set(http::field::server, "zazod");
    res->set(http::field::content_type, type);
    // The body may contain the token, so it must not stay in a cache. The page's own address may
    // carry it too, hence no referrer is sent.
    res->set(http::field::cache_control, "no-store");
    res->set("X-Content-Type-Options", "nosniff");
    res->set("Referrer-Policy", "no-referrer");
    res->set("X-Frame-Options", "DENY");
    res->set(
        "Content-Security-Policy",
        "default-src 'self'; connect-src 'self'; img-src 'self' data:; frame-ancestors 'none'");
    res->keep_alive(keep_alive);
    // Measured before the body is moved away: a HEAD request gets the length GET would report, but
    // no body.
    const std::size_t size = body.size();
    if (!head) res->body() = std::move(body);
    res->content_length(size);
    if (head) res->body().clear();
    http::async_write(stream_, *res,
                      [self = shared_from_this(), res](beast::error_code ec, std::size_t) {
                        if (ec || !res->keep_alive()) return self->Shutdown();
                        self->Read();
                      });
  }

  void Shutdown() {
    beast::error_code ec;
    // Ends only the sending side, after what has been written; the socket closes when the session
    // is destroyed.
    stream_.socket().shutdown(tcp::socket::shutdown_send, ec);
  }

  std::shared_ptr<Impl> impl_;
  beast::tcp_stream stream_;
  std::string address_;
  std::string client_;          // what its slots count for (Impl::ClientOf)
  std::unique_ptr<Slot> slot_;  // none while pending
  std::optional<PendingList::iterator> pending_at_;
  std::optional<IdleList::iterator> idle_at_;
  ListenIdentity self_;
  std::string peer_;
  beast::flat_buffer buffer_;
  std::optional<http::request_parser<http::empty_body>> parser_;
};

void WebServer::Impl::Accept() {
  // The accepted socket takes the acceptor's executor: the strand.
  acceptor.async_accept([self = shared_from_this()](beast::error_code ec, tcp::socket socket) {
    if (self->stopped) return;
    if (ec) {
      // Out of descriptors and the like: try again shortly rather than
      // spin, and say so once a second at most.
      const zazod::RepeatLimiter::Verdict v =
          self->accept_failure_log.Admit(zazod::RepeatLimiter::Clock::now());
      if (v.log || v.held_back > 0) {
        self->Log(Severity::kError,
                  "web: accept failed (" + ec.message() + ")" +
                      (v.held_back > 0 ? " and " + std::to_string(v.held_back) + " more" : "") +
                      "; retrying");
      }
      self->retry.expires_after(std::chrono::milliseconds(200));
      self->retry.async_wait([self](beast::error_code e) {
        if (!e && !self->stopped) self->Accept();
      });
      return;
    }
    beast::error_code peer_ec;
    const auto remote = socket.remote_endpoint(peer_ec);
    if (peer_ec) {
      beast::error_code ignored;
      socket.close(ignored);  // gone already
    } else {
      const std::string address = AddressText(remote.address());
      self->EvictForPending(self->ClientOf(address));
      auto s = std::make_shared<HttpSession>(self, std::move(socket), address);
      const std::uint64_t n = self->next_http++;
      self->http_sessions[n] = s;
      // Forget sessions that have gone, so the map stays small.
      for (auto it = self->http_sessions.begin(); it != self->http_sessions.end();) {
        it = it->second.expired() ? self->http_sessions.erase(it) : std::next(it);
      }
      s->Start();
    }
    self->Accept();
  });
}

void WebServer::Impl::EvictForPending(const std::string& address) {
  std::size_t from_address = 0;
  for (const Pending& p : pending) from_address += p.address == address ? 1 : 0;
  auto victim = pending.end();
  // The per-address limit is tested first, so an address at its limit loses its own oldest
  // connection, not someone else's. Only otherwise does a full list cost the oldest of all.
  if (from_address >= opt.max_pending_per_address) {
    victim = std::find_if(pending.begin(), pending.end(),
                          [&](const Pending& p) { return p.address == address; });
  } else if (pending.size() >= opt.max_pending) {
    victim = pending.begin();
  }
  if (victim == pending.end()) return;
  // Logged before the eviction, which erases the entry `victim` points to.
  LogCrowded("closed an idle connection from " + victim->address + " that sent no request");
  // Evict takes the entry off the list itself; only an entry whose session has gone is erased
  // here.
  if (auto s = victim->session.lock()) {
    s->Evict();
  } else {
    pending.erase(victim);
  }
}

bool WebServer::Impl::EvictIdleFor(const std::string& address) {
  const auto own = slots_by_address.find(address);
  const bool own_share_full =
      own != slots_by_address.end() && own->second >= opt.max_slots_per_address;
  auto victim = idle.end();
  if (own_share_full) {
    // The client's own idle connection: another client's would not help.
    victim = std::find_if(idle.begin(), idle.end(),
                          [&](const Pending& p) { return p.address == address; });
  } else if (!idle.empty()) {
    victim = idle.begin();
  }
  if (victim == idle.end()) return false;
  LogCrowded("closed an idle kept-alive connection of " + victim->address +
             " to make room for a request of " + address);
  if (auto s = victim->session.lock()) {
    s->EvictIdle();
  } else {
    idle.erase(victim);
  }
  return SlotFree(address);
}

void WebServer::Impl::LogRefusal(const std::string& line) {
  const zazod::RepeatLimiter::Verdict v = refusal_log.Admit(zazod::RepeatLimiter::Clock::now());
  if (v.held_back > 0) {
    Log(Severity::kNotice,
        "web: " + std::to_string(v.held_back) + " more refused requests not logged");
  }
  if (v.log) Log(Severity::kNotice, line);
}

void WebServer::Impl::LogCrowded(const std::string& what) {
  const zazod::RepeatLimiter::Verdict v = crowded_log.Admit(zazod::RepeatLimiter::Clock::now());
  if (!v.log && v.held_back == 0) return;
  std::string line = "web: too many connections: " + what;
  if (v.held_back > 0) {
    line += " (and " + std::to_string(v.held_back) + " more in the last second)";
  }
  Log(Severity::kWarning, line);
}

WebServer::WebServer(const Strand& strand, WebServerOptions options, WebSessionHandler& handler,
                     Logger& log)
    : impl_(std::make_shared<Impl>(strand, std::move(options), handler, log)) {}

// Impl may live on in pending handlers; the flag Stop sets keeps them from calling the session
// handler, which may be gone by then.
WebServer::~WebServer() { Stop(); }

Status WebServer::Start() {
  const std::string where =
      "setup page on " + impl_->opt.bind_address + ":" + std::to_string(impl_->opt.port);
  beast::error_code ec;
  const auto address = net::ip::make_address(impl_->opt.bind_address, ec);
  if (ec) return Status::FromErrno(where, EINVAL);
  const tcp::endpoint endpoint(address, impl_->opt.port);
  auto& a = impl_->acceptor;
  a.open(endpoint.protocol(), ec);
  // All steps share `ec`, so the first failure skips the rest and is the one reported. Reusing the
  // address lets a restart bind while old connections linger in TIME_WAIT.
  if (!ec) a.set_option(net::socket_base::reuse_address(true), ec);
  if (!ec) a.bind(endpoint, ec);
  if (!ec) a.listen(net::socket_base::max_listen_connections, ec);
  if (ec) {
    beast::error_code ignored;
    a.close(ignored);
    return Status::FromErrorCode(where, std::error_code(ec.value(), std::system_category()));
  }
  // Read back because a configured port of 0 lets the system choose one. It must be known before
  // accepting, as each connection copies it into its identity.
  impl_->port = a.local_endpoint(ec).port();
  impl_->Accept();
  return Status::Ok();
}

std::uint16_t WebServer::port() const { return impl_->port; }

void WebServer::Send(SessionId session, std::string text) {
  const auto it = impl_->sessions.find(session);
  // The session may have closed since the caller learned its id, so an unknown id is simply
  // ignored.
  if (it == impl_->sessions.end()) return;
  if (auto s = it->second.lock()) s->Send(std::move(text));
}

void WebServer::Close(SessionId session) {
  const auto it = impl_->sessions.find(session);
  if (it == impl_->sessions.end()) return;
  if (auto s = it->second.lock()) s->Close();
}

void WebServer::Stop() {
  if (impl_->stopped) return;
  // Set before anything is closed, so that the handlers the closing completes with errors neither
  // accept again nor report to the session handler.
  impl_->stopped = true;
  beast::error_code ec;
  impl_->acceptor.close(ec);
  impl_->retry.cancel();
  // Kill only closes the socket; the completions run later, so nothing changes the maps during
  // these loops.
  for (auto& [id, weak] : impl_->sessions) {
    if (auto s = weak.lock()) s->Kill();
  }
  for (auto& [id, weak] : impl_->http_sessions) {
    if (auto s = weak.lock()) s->Kill();
  }
  impl_->sessions.clear();
  impl_->http_sessions.clear();
}

}  // namespace zazo::web
