#include "host/zazod/net/line_server.h"

#include <malloc.h>

#include <algorithm>
#include <array>
#include <utility>

#include "host/common/repeat_limiter.h"
#include "host/zazod/net/handler_memory.h"
#include "host/zazod/net/line_framer.h"
#include "host/zazod/net/printable_request.h"

namespace zazo::zazod {

namespace asio = boost::asio;
using asio::ip::tcp;

namespace {

// How long a failed accept waits before the next try.
constexpr std::chrono::milliseconds kAcceptRetry{200};

// What an overlong line counts as: hamlib's protocol error (RPRT -8), the
// answer every line protocol here gives it.
constexpr int kOverlongCode = -8;

// A connection's executor (its loop's), spelled out rather than
// type-erased: a socket on the type-erased any_io_executor copies its
// executor into a fresh any_io_executor for every operation's work
// tracking.
using ConnectionExecutor = asio::io_context::executor_type;
using ConnectionSocket = asio::basic_stream_socket<tcp, ConnectionExecutor>;
using ConnectionTimer =
    asio::basic_waitable_timer<std::chrono::steady_clock,
                               asio::wait_traits<std::chrono::steady_clock>, ConnectionExecutor>;

}  // namespace

class LineServer::Connection final : public std::enable_shared_from_this<Connection>,
                                     private ReplyDone {
 public:
  Connection(LineServer& server, NetworkLoops::Seat seat, ConnectionSocket socket, std::string peer)
      : server_(server),
        seat_(std::move(seat)),
        socket_(std::move(socket)),
        idle_(socket_.get_executor()),
        framer_(server.options_.max_line, kReadSize),
        peer_(std::move(peer)),
        handler_(server.factory_(peer_)) {
    // Room for the longest reply (a \dump_state) without growing.
    reply_.bytes.reserve(4096);
    current_line_.reserve(server.options_.max_line);
  }

  const std::string& peer() const { return peer_; }

  // On any thread: the rest happens on the connection's loop.
  void Start() {
    asio::dispatch(socket_.get_executor(), [self = shared_from_this()] {
      // Send writes at once what the socket takes, and waits only for
      // the rest.
      boost::system::error_code ignored;
      self->socket_.non_blocking(true, ignored);
      self->last_activity_ = std::chrono::steady_clock::now();
      self->ArmIdleTimer(self->server_.options_.idle_timeout);
      self->Read();
    });
  }
  void CloseSoon(std::string why) {
    asio::post(socket_.get_executor(),
               [self = shared_from_this(), why = std::move(why)] { self->Close(why); });
  }

 private:
  static constexpr std::size_t kReadSize = 4096;
  // A client that sends many lines at once gets this many answered in one
  // go; then the loop serves its other connections before the rest.
  static constexpr int kLinesPerTurn = 16;
  // Reading ahead: at most this many lines overtaken behind one request,
  // each at most kOvertakenLineLength bytes long (a Doppler F is a dozen);
  // a longer line or one more waits in the socket.
  static constexpr int kMostOvertaken = 64;
  static constexpr std::size_t kOvertakenLineLength = 64;

  // On the loop. Closes the socket at once; the handler (and with it its
  // session) goes now, or when its request at the driver comes back.
  void Close(const std::string& why) {
    if (closed_) return;
    closed_ = true;
    LogHeldBack(refusals_.TakeHeldBack());
    if (framer_.pending() > 0) {
      server_.log_.Line(Severity::kInfo, server_.options_.name + ": " + peer_ +
                                             ": dropped a half line of " +
                                             std::to_string(framer_.pending()) + " bytes");
    }
    if (!queued_) handler_.reset();
    // The slot is free before the client can see the close, so a client
    // that reconnects at once is not refused as one too many.
    const std::shared_ptr<Connection> self = shared_from_this();
    server_.Forget(this);
    boost::system::error_code ignored;
    idle_.cancel();
    socket_.shutdown(tcp::socket::shutdown_both, ignored);
    socket_.close(ignored);
    server_.log_.Line(Severity::kInfo,
                      server_.options_.name + ": " + peer_ + " disconnected (" + why + ")");
  }  // *this goes with `self` once no handler holds it

  // A client that floods refused requests gets a few log lines, then one
  // summary a second: the log stays readable and small.
  bool AdmitRefusal() {
    const RepeatLimiter::Verdict v = refusals_.Admit(RepeatLimiter::Clock::now());
    LogHeldBack(v.held_back);
    return v.log;
  }
  void LogHeldBack(std::uint64_t n) {
    if (n == 0) return;
    server_.log_.Line(Severity::kNotice, server_.options_.name + ": " + peer_ + ": " +
                                             std::to_string(n) + " more refusals not logged");
  }

  // One wait for the whole idle time, not one per request: a wait that
  // ends early in the connection's life looks at the last request's time
  // and waits for the rest.
  void ArmIdleTimer(std::chrono::steady_clock::duration wait) {
    if (server_.options_.idle_timeout.count() <= 0) return;
    idle_.expires_after(wait);
    idle_.async_wait(
        BindMemory(idle_memory_, [self = shared_from_this()](const boost::system::error_code& ec) {
          if (ec || self->closed_) return;
          const auto idle_for = std::chrono::steady_clock::now() - self->last_activity_;
          const auto limit = self->server_.options_.idle_timeout;
          if (idle_for >= limit) {
            self->Close("idle timeout");
          } else {
            self->ArmIdleTimer(limit - idle_for);
          }
        }));
  }

  void Read() {
    if (reading_ || peer_done_) return;
    reading_ = true;
    socket_.async_read_some(
        asio::buffer(buffer_),
        BindMemory(read_memory_,
                   [self = shared_from_this()](const boost::system::error_code& ec, std::size_t n) {
                     self->reading_ = false;
                     if (self->closed_) return;
                     if (ec == asio::error::eof && self->Waiting()) {
                       // A client that sends its last lines and shuts its
                       // side still gets their answers.
                       self->peer_done_ = true;
                       return;
                     }
                     if (ec) {
                       self->Close(ec == asio::error::eof ? "closed by peer" : ec.message());
                       return;
                     }
                     self->framer_.Feed(std::string_view(self->buffer_.data(), n));
                     if (self->queued_) {
                       self->ReadAhead();
                     } else {
                       self->Process();
                     }
                   }));
  }

  // Lines read but not yet answered, a request at the driver, or a reply
  // still being written.
  bool Waiting() const { return queued_ || has_next_ || has_held_ || writing_ || turn_pending_; }

  // While a request is at the driver: takes the lines behind it out of the
  // framer, lets each that overtakes the one before take its place, and
  // stops at the first that cannot (it waits, and the socket with it).
  void ReadAhead() {
    while (queued_ && !closed_ && !has_held_) {
      std::optional<LineFramer::Item> item = framer_.Next();
      if (!item) {
        Read();
        return;
      }
      if (item->kind == LineFramer::Item::Kind::kTooLong) {
        has_held_ = held_too_long_ = true;
        return;
      }
      last_activity_ = std::chrono::steady_clock::now();
      if (next_line_.capacity() < server_.options_.max_line) {
        // Once per connection that pipelines behind the driver.
        next_line_.reserve(server_.options_.max_line);
        held_line_.reserve(server_.options_.max_line);
        overtaken_.reserve(kMostOvertaken * (kOvertakenLineLength + 1));
        answering_overtaken_.reserve(kMostOvertaken * (kOvertakenLineLength + 1));
      }
      if (!has_next_) {
        next_line_.assign(item->line);
        has_next_ = true;
      } else if (overtaken_count_ < kMostOvertaken && next_line_.size() <= kOvertakenLineLength &&
                 handler_->Overtakes(next_line_, item->line)) {
        overtaken_.append(next_line_);
        overtaken_.push_back('\n');
        ++overtaken_count_;
        next_line_.assign(item->line);
      } else {
        held_line_.assign(item->line);
        has_held_ = true;
      }
    }
  }

  // The next item to answer: the line read ahead (with the lines it
  // overtook, answered with it), the line held behind it, then the framer's.
  std::optional<LineFramer::Item> NextItem() {
    if (has_next_) {
      has_next_ = false;
      answering_overtaken_.swap(overtaken_);
      overtaken_.clear();
      answering_count_ = std::exchange(overtaken_count_, 0);
      current_line_.assign(next_line_);
      return LineFramer::Item{LineFramer::Item::Kind::kLine, current_line_};
    }
    if (has_held_) {
      has_held_ = false;
      if (std::exchange(held_too_long_, false)) {
        return LineFramer::Item{LineFramer::Item::Kind::kTooLong, {}};
      }
      current_line_.assign(held_line_);
      return LineFramer::Item{LineFramer::Item::Kind::kLine, current_line_};
    }
    std::optional<LineFramer::Item> item = framer_.Next();
    if (item && item->kind == LineFramer::Item::Kind::kLine) {
      // The driver may read the line while the framer moves on.
      current_line_.assign(item->line);
      item->line = current_line_;
    }
    return item;
  }

  // Puts the replies of the lines the answered one overtook before its
  // own, with its code, so that all go out in order and in one write.
  void PrependOvertakenReplies() {
    if (answering_count_ == 0) return;
    combined_.clear();
    std::string_view lines = answering_overtaken_;
    for (std::size_t nl; (nl = lines.find('\n')) != std::string_view::npos;
         lines.remove_prefix(nl + 1)) {
      const std::string_view line = lines.substr(0, nl);
      handler_->AppendOvertakenReply(line, reply_.code, combined_);
      if (server_.log_.Wants(Verbosity::kRequests)) {
        server_.log_.Line(Severity::kDebug, server_.options_.name + ": " + peer_ + ": '" +
                                                PrintableRequest(line) + "' overtaken by '" +
                                                PrintableRequest(line_) + "'");
      }
    }
    const auto n = static_cast<std::uint64_t>(answering_count_);
    const std::uint64_t total = server_.overtaken_.fetch_add(n, std::memory_order_relaxed) + n;
    if (ProtocolMetrics* m = server_.options_.metrics) {
      m->overtaken.Add(n);
      const std::string_view command = handler_->LastCommand();
      for (int i = 0; i < answering_count_ && !command.empty(); ++i) {
        m->requests.Count(command, reply_.code);
      }
    }
    if (server_.log_.Wants(Verbosity::kRequests)) {
      server_.log_.Line(Severity::kDebug, server_.options_.name + ": " + std::to_string(total) +
                                              " requests overtaken so far");
    }
    combined_.append(reply_.bytes);
    reply_.bytes.swap(combined_);
    answering_count_ = 0;
    answering_overtaken_.clear();
  }

  // Handles buffered lines until one needs a write or the driver, which
  // resume this once done; reads again when no complete line is buffered.
  void Process() {
    // A read that completes while a reply is being written, or while the
    // rest of a turn waits, only feeds the framer: the write's end, or the
    // turn, answers what it brought.
    if (queued_ || writing_ || turn_pending_) return;
    for (int answered = 0; !closed_; ++answered) {
      if (answered == kLinesPerTurn) {
        turn_pending_ = true;
        asio::post(socket_.get_executor(), BindMemory(write_memory_, [self = shared_from_this()] {
                     self->turn_pending_ = false;
                     if (!self->closed_) self->Process();
                   }));
        return;
      }
      std::optional<LineFramer::Item> item = NextItem();
      if (!item) {
        if (peer_done_) {
          Close("closed by peer");
        } else {
          Read();
        }
        return;
      }
      // Only a complete request keeps the connection from its idle timeout:
      // bytes that never make a line do not.
      last_activity_ = std::chrono::steady_clock::now();
      reply_.bytes.clear();
      reply_.close = false;
      reply_.code = 0;
      if (item->kind == LineFramer::Item::Kind::kTooLong) {
        if (AdmitRefusal()) {
          server_.log_.Line(Severity::kNotice,
                            server_.options_.name + ": " + peer_ + ": line longer than " +
                                std::to_string(server_.options_.max_line) + " bytes refused");
        }
        handler_->AppendOverlongReply(reply_.bytes);
        reply_.code = kOverlongCode;
        command_ = "too long";
      } else {
        line_ = item->line;
        command_ = {};
        if (handler_->Handle(line_, reply_, *this) == LineHandler::Disposition::kQueued) {
          // The driver thread holds the handler's job and will call Done:
          // the connection stays until then, even if it closes meanwhile
          // (a stop, an idle timeout). Done's post runs after this handler.
          queued_ = true;
          queued_self_ = shared_from_this();
          ReadAhead();
          return;  // Done() resumes
        }
        PrependOvertakenReplies();
        LogRefusal();
      }
      if (!Send()) return;
    }
  }

  // From the driver thread: the queued request's reply is in reply_. The
  // resumption is posted straight to the connection's loop, in the
  // connection's own memory (no strand in between, whose queue entry would
  // come from the driver thread's recycled memory and go back on a network
  // thread, a heap block for every request).
  void Done() override {
    asio::post(socket_.get_executor(), BindMemory(done_memory_, [self = shared_from_this()] {
                 self->queued_ = false;
                 self->queued_self_.reset();
                 if (self->closed_) {
                   self->handler_.reset();
                   return;
                 }
                 self->PrependOvertakenReplies();
                 self->LogRefusal();
                 if (self->Send()) self->Process();
               }));
  }

  // The request's command, result and time so far (its reply goes out
  // now, in one write that the socket nearly always takes at once).
  void CountRequest() {
    ProtocolMetrics* m = server_.options_.metrics;
    if (m == nullptr) return;
    const std::string_view command = command_.empty() ? handler_->LastCommand() : command_;
    if (command.empty()) return;
    m->requests.Count(command, reply_.code);
    m->latency.Observe(std::chrono::duration_cast<std::chrono::microseconds>(
                           std::chrono::steady_clock::now() - last_activity_)
                           .count());
  }

  // A refused request is worth a log line, unless the protocol calls the
  // refusal routine. With -v, every request and its reply.
  void LogRefusal() {
    if (reply_.code < 0) {
      const std::string refusal = handler_->RefusalForLog(reply_.code);
      if (!refusal.empty()) {
        const std::string_view reason = handler_->refusal_reason();
        if (server_.refused_) {
          server_.refused_(server_.options_.name, peer_, PrintableRequest(line_), reply_.code,
                           reason);
        }
        if (AdmitRefusal()) {
          server_.log_.Line(Severity::kNotice,
                            server_.options_.name + ": " + peer_ + ": '" + PrintableRequest(line_) +
                                "' refused: " + refusal +
                                (reason.empty() ? "" : " (" + std::string(reason) + ")"));
        }
      }
    }
    if (server_.log_.Wants(Verbosity::kRequests)) {
      server_.log_.Line(Severity::kDebug, server_.options_.name + ": " + peer_ + ": '" +
                                              PrintableRequest(line_) + "' -> '" +
                                              PrintableRequest(reply_.bytes) + "'");
    }
  }

  // Sends reply_. Returns true when it is sent (or there was nothing to
  // send) and the caller goes on with the next line; otherwise the write's
  // completion does. A reply the socket takes at once (nearly every one)
  // costs one system call and no turn of the loop.
  bool Send() {
    CountRequest();
    std::size_t sent = 0;
    if (!reply_.bytes.empty()) {
      boost::system::error_code ec;
      sent = socket_.write_some(asio::buffer(reply_.bytes), ec);
      if (ec == asio::error::would_block || ec == asio::error::try_again) {
        sent = 0;
      } else if (ec) {
        Close("write failed: " + ec.message());
        return false;
      }
    }
    if (sent == reply_.bytes.size()) {
      if (reply_.close) {
        Close("quit");
        return false;
      }
      return true;
    }
    writing_ = true;
    asio::async_write(
        socket_, asio::buffer(reply_.bytes) + sent,
        BindMemory(write_memory_,
                   [self = shared_from_this()](const boost::system::error_code& ec, std::size_t) {
                     self->writing_ = false;
                     if (self->closed_) return;
                     if (ec) {
                       self->Close("write failed: " + ec.message());
                     } else if (self->reply_.close) {
                       self->Close("quit");
                     } else {
                       self->Process();
                     }
                   }));
    return false;
  }

  LineServer& server_;
  NetworkLoops::Seat seat_;
  ConnectionSocket socket_;  // on the seat's loop, as everything below
  ConnectionTimer idle_;
  LineFramer framer_;
  std::string peer_;  // before the handler, which the factory makes for it
  std::unique_ptr<LineHandler> handler_;
  std::array<char, kReadSize> buffer_{};
  LineReply reply_;
  std::string current_line_;   // the line being answered, out of the framer's way
  std::string_view line_;      // ... as handed to the handler
  std::string_view command_;   // set for a line the handler never saw
  bool reading_ = false;       // a read is in flight
  bool writing_ = false;       // a reply's write is in flight
  bool turn_pending_ = false;  // the rest of a long turn is posted
  bool peer_done_ = false;     // the client has shut its side: answer what came, then close
  // Read ahead while a request is at the driver (ReadAhead).
  std::string next_line_;  // the line after it
  bool has_next_ = false;
  std::string overtaken_;  // the lines next_line_ overtook, oldest first, each ended by '\n'
  int overtaken_count_ = 0;
  std::string held_line_;  // a line that overtakes nothing: reading stops
  bool has_held_ = false;
  bool held_too_long_ = false;       // ... an overlong line instead
  std::string answering_overtaken_;  // the overtaken lines of the line being answered
  int answering_count_ = 0;
  std::string combined_;  // their replies and its own
  std::chrono::steady_clock::time_point last_activity_;
  bool closed_ = false;
  bool queued_ = false;                      // a request of this connection is at the driver
  std::shared_ptr<Connection> queued_self_;  // while queued_
  HandlerMemory read_memory_;
  HandlerMemory write_memory_;
  HandlerMemory done_memory_;  // the driver's reply on its way to the loop
  HandlerMemory idle_memory_;
  RepeatLimiter refusals_;
};

LineServer::LineServer(NetworkLoops& loops, LineServerOptions options, HandlerFactory factory,
                       Logger& log)
    : options_(std::move(options)),
      factory_(std::move(factory)),
      log_(log),
      loops_(loops),
      acceptor_(loops.loop(0)),
      retry_(loops.loop(0)),
      trim_(loops.loop(0)),
      accept_failures_(1),
      refusals_(5),
      strangers_(5) {}

LineServer::~LineServer() { Stop(); }

std::size_t LineServer::client_count() const {
  std::lock_guard lock(mu_);
  return connections_.size();
}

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
  {
    std::lock_guard lock(mu_);
    stopped_ = false;
  }
  Accept();
  return Status::Ok();
}

void LineServer::Accept() {
  std::lock_guard accept_lock(accept_mu_);
  if (!acceptor_.is_open()) return;
  // The socket is built on the loop that is to serve it; it takes its seat
  // there once it is known to be kept.
  accept_loop_ = loops_.Emptiest();
  acceptor_.async_accept(loops_.loop(accept_loop_), [this](const boost::system::error_code& ec,
                                                           ConnectionSocket socket) {
    if (ec == asio::error::operation_aborted) return;
    if (ec) {
      // Out of descriptors and the like: the connection waits in the
      // backlog. Try again shortly rather than spin, and say so once a
      // second at most; the open connections are served meanwhile.
      const RepeatLimiter::Verdict v = accept_failures_.Admit(RepeatLimiter::Clock::now());
      if (v.held_back > 0 || v.log) {
        log_.Line(Severity::kError,
                  options_.name + ": accept failed: " + ec.message() +
                      (v.held_back > 0 ? " (" + std::to_string(v.held_back) + " more since)" : "") +
                      "; retrying");
      }
      std::lock_guard retry_lock(accept_mu_);
      if (!acceptor_.is_open()) return;
      retry_.expires_after(kAcceptRetry);
      retry_.async_wait([this](const boost::system::error_code& e) {
        if (!e) Accept();
      });
      return;
    }
    boost::system::error_code peer_ec;
    const tcp::endpoint peer = socket.remote_endpoint(peer_ec);
    if (peer_ec || !options_.allow.Allows(peer.address())) {
      const RepeatLimiter::Verdict v = strangers_.Admit(RepeatLimiter::Clock::now());
      if (v.held_back > 0) {
        log_.Line(Severity::kWarning,
                  options_.name + ": " + std::to_string(v.held_back) +
                      " more connections from addresses not allowed refused, not logged");
      }
      if (v.log) {
        log_.Line(Severity::kWarning,
                  options_.name + ": refused " +
                      (peer_ec ? std::string("a client whose address is unknown")
                               : peer.address().to_string() + ":" + std::to_string(peer.port())) +
                      ": not on this machine and not in --allow");
      }
      boost::system::error_code ignored;
      socket.close(ignored);
      Accept();
      return;
    }
    std::unique_lock lock(mu_);
    if (stopped_) return;
    if (connections_.size() >= options_.max_clients) {
      lock.unlock();
      // On the first loop, as every use of the limiter.
      const RepeatLimiter::Verdict v = refusals_.Admit(RepeatLimiter::Clock::now());
      if (v.held_back > 0) {
        log_.Line(Severity::kWarning, options_.name + ": " + std::to_string(v.held_back) +
                                          " more connections refused, not logged");
      }
      if (v.log) {
        log_.Line(Severity::kWarning, options_.name + ": refused " + peer.address().to_string() +
                                          ":" + std::to_string(peer.port()) + ": " +
                                          std::to_string(options_.max_clients) +
                                          " clients already connected");
      }
      boost::system::error_code ignored;
      socket.close(ignored);
    } else {
      boost::system::error_code ignored;
      socket.set_option(tcp::no_delay(true), ignored);  // replies are single small writes
      // The peer as read above, before the slot was taken.
      auto c = std::make_shared<Connection>(
          *this, loops_.SeatOn(accept_loop_), std::move(socket),
          peer_ec ? std::string("unknown peer")
                  : peer.address().to_string() + ":" + std::to_string(peer.port()));
      connections_.insert(c);
      const std::size_t count = connections_.size();
      peak_clients_ = std::max(peak_clients_, count);
      lock.unlock();
      log_.Line(Severity::kInfo, options_.name + ": " + c->peer() + " connected (" +
                                     std::to_string(count) + " of " +
                                     std::to_string(options_.max_clients) + ")");
      c->Start();
    }
    Accept();
  });
}

void LineServer::Forget(Connection* c) {
  bool trim = false;
  {
    std::lock_guard lock(mu_);
    for (auto it = connections_.begin(); it != connections_.end(); ++it) {
      if (it->get() == c) {
        connections_.erase(it);
        break;
      }
    }
    const std::size_t now = connections_.size();
    if (peak_clients_ >= now + kTrimAfterClosed && (now <= peak_clients_ / 2 || now == 0)) {
      peak_clients_ = now;
      trim = true;
    }
  }
  // A burst of connections leaves the heap full of their freed buffers,
  // which the allocator keeps: give the pages back to the system once the
  // count has halved (or the last is gone). Not at once: the connection
  // that was forgotten, and others closing on other loops, still hold their
  // buffers until their last handlers have run. A trim asked for while one
  // waits replaces it, so a burst that closes in a rush costs one walk of
  // the free lists, on the first loop.
  if (!trim) return;
  std::lock_guard accept_lock(accept_mu_);
  if (!acceptor_.is_open()) return;  // stopping
  trim_.expires_after(kTrimDelay);
  trim_.async_wait([](const boost::system::error_code& e) {
    if (!e) ::malloc_trim(0);
  });
}

void LineServer::Stop() {
  std::set<std::shared_ptr<Connection>> closing;
  {
    std::lock_guard lock(mu_);
    stopped_ = true;
    closing = connections_;
  }
  {
    // A pending accept or retry completes, aborted, and touches nothing of
    // this.
    std::lock_guard accept_lock(accept_mu_);
    boost::system::error_code ignored;
    acceptor_.close(ignored);
    retry_.cancel();
    trim_.cancel();
  }
  for (const std::shared_ptr<Connection>& c : closing) c->CloseSoon("daemon stopping");
}

}  // namespace zazo::zazod
