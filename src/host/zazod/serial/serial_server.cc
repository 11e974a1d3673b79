#include "host/zazod/serial/serial_server.h"

#include <unistd.h>

#include <array>

#include "host/zazod/net/line_framer.h"
#include "host/zazod/net/printable_request.h"

namespace zazo::zazod {

namespace asio = boost::asio;

// One open line and its session. Completion handlers hold it alive and do
// nothing once it is closed, so they never reach a server that has gone.
class SerialServer::Line : public std::enable_shared_from_this<Line> {
 public:
  Line(SerialServer& server, std::unique_ptr<SerialPort> port, int fd)
      : server_(server),
        port_(std::move(port)),
        stream_(server.io_, fd),
        idle_(server.io_),
        unread_(server.io_),
        framer_(server.options_.max_line),
        session_(server.factory_(server.port_name_)) {}

  void Start() { Read(); }

  // Ends the session (a tracker's tracking ends with it), closes the line;
  // `failed` tells the server to open it again.
  void Close(const std::string& why, bool failed) {
    if (!session_) return;
    session_.reset();
    boost::system::error_code ignored;
    idle_.cancel();
    unread_.cancel();
    stream_.close(ignored);
    port_.reset();
    SerialServer& server = server_;
    server.log_.Line(failed ? Severity::kWarning : Severity::kInfo,
                     server.options_.name + ": " + server.port_name_ + " closed (" + why + ")");
    if (failed) server.LineFailed();
  }

 private:
  void Read() {
    stream_.async_read_some(asio::buffer(buffer_), [self = shared_from_this()](
                                                       const boost::system::error_code& ec,
                                                       std::size_t n) {
      if (!self->session_) return;
      if (ec) {
        self->Close(ec == asio::error::eof ? "end of file" : "read failed: " + ec.message(), true);
        return;
      }
      // CR, LF and CR LF all end a command; the empty lines between are
      // ignored by the sessions.
      for (std::size_t i = 0; i < n; ++i) {
        if (self->buffer_[i] == '\r') self->buffer_[i] = '\n';
      }
      self->framer_.Feed(std::string_view(self->buffer_.data(), n));
      self->Process();
    });
  }

  void Process() {
    SerialServer& server = server_;
    while (session_) {
      std::optional<LineFramer::Item> item = framer_.Next();
      if (!item) {
        Read();
        return;
      }
      const bool too_long = item->kind == LineFramer::Item::Kind::kTooLong;
      SerialRotorSession::Reply reply =
          too_long ? session_->RefuseOverlongLine()
                   : session_->HandleLine(item->line, SerialRotorSession::Clock::now());
      if (!reply.problem.empty()) {
        server.log_.Line(Severity::kNotice,
                         server.options_.name + ": " + server.port_name_ + ": '" +
                             (too_long ? std::string("...") : PrintableRequest(item->line)) +
                             "': " + reply.problem);
      }
      if (server.options_.after_change) server.options_.after_change();
      ArmIdleTimer();
      if (reply.bytes.empty()) continue;
      out_ = std::move(reply.bytes);
      asio::async_write(
          stream_, asio::buffer(out_),
          [self = shared_from_this()](const boost::system::error_code& ec, std::size_t) {
            if (!self->session_) return;
            if (ec) {
              self->Close("write failed: " + ec.message(), true);
              return;
            }
            self->ArmUnreadTimer();
            self->Process();
          });
      return;
    }
  }

  // Follows the session's deadline: when it comes, the session forgets its
  // targets (a silent tracker's tracking ends).
  void ArmIdleTimer() {
    std::optional<SerialRotorSession::Clock::time_point> deadline = session_->idle_deadline();
    if (deadline == armed_deadline_) return;
    armed_deadline_ = deadline;
    idle_.cancel();
    if (!deadline) return;
    idle_.expires_at(*deadline);
    idle_.async_wait([self = shared_from_this()](const boost::system::error_code& ec) {
      if (ec || !self->session_) return;
      self->armed_deadline_.reset();
      self->session_->OnIdle(SerialRotorSession::Clock::now());
      if (self->server_.options_.after_change) self->server_.options_.after_change();
      self->ArmIdleTimer();
    });
  }

  void ArmUnreadTimer() {
    if (!port_->is_pty()) return;
    unread_.expires_after(server_.options_.unread_reply_limit);
    unread_.async_wait([self = shared_from_this()](const boost::system::error_code& ec) {
      if (ec || !self->session_) return;
      std::size_t n = self->port_->UnreadReplyBytes();
      if (n == 0) return;
      self->port_->DropUnreadReplies();
      // hamlib's GS-232B backend reads up to the CR and leaves the LF: not
      // worth a line. A whole reply is.
      if (n > 2) {
        SerialServer& server = self->server_;
        server.log_.Line(Severity::kInfo, server.options_.name + ": " + server.port_name_ +
                                              ": dropped " + std::to_string(n) +
                                              " reply bytes no one read");
      }
    });
  }

  SerialServer& server_;
  std::unique_ptr<SerialPort> port_;
  asio::posix::stream_descriptor stream_;
  asio::steady_timer idle_;
  asio::steady_timer unread_;
  std::optional<SerialRotorSession::Clock::time_point> armed_deadline_;
  LineFramer framer_;
  std::unique_ptr<SerialRotorSession> session_;
  std::array<char, 512> buffer_{};
  std::string out_;
};

SerialServer::SerialServer(asio::io_context& io, SerialServerOptions options,
                           SessionFactory factory, Logger& log)
    : io_(io),
      options_(std::move(options)),
      factory_(std::move(factory)),
      log_(log),
      reopen_timer_(io) {}

SerialServer::~SerialServer() { Stop(); }

Status SerialServer::Start() {
  running_ = true;
  Status s = Open();
  if (!s.ok()) {
    running_ = false;
    return s;
  }
  if (line_is_pty_) {
    log_.Line(Severity::kNotice,
              options_.name + " on pseudo-terminal " + port_name_ +
                  (options_.where.path.empty() ? "" : " (symlink " + options_.where.path + ")"));
  } else {
    log_.Line(Severity::kNotice, options_.name + " on serial device " + port_name_ + " at " +
                                     DescribeSerialLine(options_.line));
  }
  return Status::Ok();
}

Status SerialServer::Open() {
  std::unique_ptr<SerialPort> port;
  if (Status s = SerialPort::Open(options_.where, options_.line, &port); !s.ok()) return s;
  // The stream owns its descriptor; the port keeps its own.
  int fd = ::dup(port->fd());
  if (fd < 0) return Status::FromErrno("cannot duplicate the descriptor of " + port->name(), errno);
  port_name_ = port->name();
  line_is_pty_ = port->is_pty();
  line_ = std::make_shared<Line>(*this, std::move(port), fd);
  line_->Start();
  return Status::Ok();
}

void SerialServer::LineFailed() {
  line_.reset();
  if (!running_) return;
  if (line_is_pty_) {
    // The daemon holds the terminal's other side, so this is no peer
    // leaving; nothing can bring the same name back.
    log_.Line(Severity::kError,
              options_.name + ": pseudo-terminal " + port_name_ + " failed; not served any more");
    return;
  }
  log_.Line(Severity::kWarning, options_.name + ": opening " + options_.where.path +
                                    " again every " +
                                    std::to_string(options_.reopen_interval.count()) + " ms");
  ScheduleReopen();
}

void SerialServer::ScheduleReopen() {
  reopen_timer_.expires_after(options_.reopen_interval);
  reopen_timer_.async_wait(
      [this, alive = std::weak_ptr<int>(alive_)](const boost::system::error_code& ec) {
        // The wait may complete after the server is gone: look at nothing of it
        // then.
        if (ec || alive.expired() || !running_) return;
        if (Status s = Open(); !s.ok()) {
          ScheduleReopen();
          return;
        }
        log_.Line(Severity::kNotice, options_.name + ": " + port_name_ + " open again at " +
                                         DescribeSerialLine(options_.line));
      });
}

void SerialServer::Stop() {
  running_ = false;
  reopen_timer_.cancel();
  if (line_) {
    std::shared_ptr<Line> line = std::move(line_);
    line->Close("daemon stopping", false);
  }
}

}  // namespace zazo::zazod
