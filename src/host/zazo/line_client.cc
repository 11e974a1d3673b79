/*
 * Sends one-line requests over a TCP socket and collects the reply lines. The socket is
 * non-blocking and poll provides the timeouts, so the calls look blocking to the user but a silent
 * server cannot hang them. Connect must succeed first; then Request, RequestUntil and Set each
 * send a line and take the answer through ReadLine, which keeps surplus bytes in buffer_ for the
 * next call. A refusal's code is left in last_code_, where Refused and the caller find it.
 */
#include "host/zazo/line_client.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace zazo::cli {
namespace {

// A failed system call on the connection, with a hint where one helps.
Status SocketError(const std::string& what, int e) {
  if (e == ECONNREFUSED) {
    return Status::Error(StatusCode::kUnavailable,
                         what + ": connection refused (is zazod running?)");
  }
  if (e == ETIMEDOUT) return Status::Error(StatusCode::kUnavailable, what + ": timed out");
  return Status::FromErrno(what, e);
}

// Waits for `events` on fd until the deadline; false on timeout.
bool Wait(int fd, short events, std::chrono::milliseconds timeout) {
  pollfd p{fd, events, 0};
  int r;
  do {
    r = ::poll(&p, 1, static_cast<int>(timeout.count()));
  } while (r < 0 && errno == EINTR);
  // An error or hang-up on the socket also counts as ready: the caller's next socket call then
  // reports what happened.
  return r > 0;
}

}  // namespace

std::string HamlibErrorText(int code) {
  static const char* const kTexts[] = {
      "success",
      "invalid parameter",
      "invalid configuration",
      "memory shortage",
      "feature not implemented",
      "communication timed out",
      "I/O error",
      "internal error",
      "protocol error",
      "command rejected",
      "argument truncated",
      "feature not available",
      "VFO not targetable",
      "bus error",
      "bus collision",
      "invalid handle",
      "invalid VFO",
      "argument out of domain",
      "deprecated",
      "security error",
      "not powered on",
  };
  // Codes arrive negated: -9 becomes index 9, "command rejected". A positive code or one past the
  // table gives "error N" with the code as received.
  int n = -code;
  if (n >= 0 && n < static_cast<int>(sizeof kTexts / sizeof kTexts[0])) return kTexts[n];
  return "error " + std::to_string(code);
}

LineClient::~LineClient() { Close(); }

void LineClient::Close() {
  if (fd_ >= 0) ::close(fd_);
  // Makes a second Close harmless, such as the destructor's after an explicit one.
  fd_ = -1;
}

Status LineClient::Connect(const std::string& host, std::uint16_t port,
                           std::chrono::milliseconds timeout) {
  // Kept for the later reads and sends too.
  timeout_ = timeout;
  peer_ = host + ":" + std::to_string(port);
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  int gai = ::getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found);
  if (gai != 0) return Status::NotFound("cannot resolve " + host + ": " + ::gai_strerror(gai));
  Status error = Status::Error(StatusCode::kUnavailable, "cannot connect to " + peer_);
  // Tries each resolved address in turn and reports the last failure. Each gets the full timeout,
  // so two silent addresses at 3000 ms take about 6 s.
  for (addrinfo* a = found; a != nullptr; a = a->ai_next) {
    int fd = ::socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, a->ai_protocol);
    if (fd < 0) continue;
    int r = ::connect(fd, a->ai_addr, a->ai_addrlen);
    int e = r == 0 ? 0 : errno;
    if (e == EINPROGRESS) {
      if (!Wait(fd, POLLOUT, timeout)) {
        e = ETIMEDOUT;
      } else {
        // Writable only means the attempt has ended; SO_ERROR tells how, and puts 0 in `e` when
        // connected.
        socklen_t len = sizeof e;
        ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &e, &len);
      }
    }
    if (e == 0) {
      fd_ = fd;
      ::freeaddrinfo(found);
      return Status::Ok();
    }
    ::close(fd);
    error = SocketError("cannot connect to " + peer_, e);
  }
  ::freeaddrinfo(found);
  return error;
}

Status LineClient::ReadLine(std::string* line) {
  for (;;) {
    // Looks in the buffer before the socket, since one recv may bring several lines: after
    // "12.0\n30.0\n" the second call returns "30.0" without waiting. A '\r' before the newline
    // stays in the line.
    std::size_t nl = buffer_.find('\n');
    if (nl != std::string::npos) {
      *line = buffer_.substr(0, nl);
      buffer_.erase(0, nl + 1);
      return Status::Ok();
    }
    // The timeout covers each wait for bytes, not the whole line.
    if (!Wait(fd_, POLLIN, timeout_)) {
      return Status::Error(StatusCode::kUnavailable, "no answer from " + peer_ + " within " +
                                                         std::to_string(timeout_.count()) + " ms");
    }
    char chunk[1024];
    ssize_t n = ::recv(fd_, chunk, sizeof chunk, 0);
    // poll may report data that recv then does not find; go back and wait again.
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (n < 0) return SocketError(peer_ + " closed the connection", errno);
    if (n == 0) return Status::Error(StatusCode::kUnavailable, peer_ + " closed the connection");
    buffer_.append(chunk, static_cast<std::size_t>(n));
  }
}

Status LineClient::Send(const std::string& request) {
  // Reset for each request, so a timeout or lost connection is not mistaken for an earlier
  // refusal.
  last_code_ = 0;
  std::string out = request + "\n";
  std::size_t sent = 0;
  while (sent < out.size()) {
    if (!Wait(fd_, POLLOUT, timeout_)) return SocketError("cannot send to " + peer_, ETIMEDOUT);
    // May take only part of the request, hence the loop. MSG_NOSIGNAL makes a closed peer an error
    // here instead of a SIGPIPE that would end the process.
    ssize_t n = ::send(fd_, out.data() + sent, out.size() - sent, MSG_NOSIGNAL);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (n < 0) return SocketError("cannot send to " + peer_, errno);
    sent += static_cast<std::size_t>(n);
  }
  return Status::Ok();
}

// On failure `reply` keeps the lines that did arrive, and the caller may still judge them.
Status LineClient::Request(const std::string& request, int lines, std::vector<std::string>* reply) {
  reply->clear();
  if (Status s = Send(request); !s.ok()) return s;
  while (static_cast<int>(reply->size()) < lines) {
    std::string line;
    if (Status s = ReadLine(&line); !s.ok()) return s;
    if (reply->empty() && line.rfind("RPRT ", 0) == 0) {
      int code = std::atoi(line.c_str() + 5);
      // "RPRT 0" is a valid answer only when one line was asked for, and is then stored as that
      // line. Where two values were expected it means none will come, so it ends the request as
      // well.
      if (code != 0 || lines > 1) {
        // Must be set before Refused, which takes the code from here and not from the line.
        last_code_ = code;
        return Refused(request, line);
      }
    }
    reply->push_back(line);
  }
  return Status::Ok();
}

Status LineClient::RequestUntil(const std::string& request, const std::string& last, int max_lines,
                                std::vector<std::string>* reply) {
  reply->clear();
  if (Status s = Send(request); !s.ok()) return s;
  while (static_cast<int>(reply->size()) < max_lines) {
    std::string line;
    if (Status s = ReadLine(&line); !s.ok()) return s;
    // A block was asked for, so any RPRT as first line is a refusal, even with code 0.
    if (reply->empty() && line.rfind("RPRT ", 0) == 0) {
      last_code_ = std::atoi(line.c_str() + 5);
      return Refused(request, line);
    }
    reply->push_back(line);
    if (line == last) return Status::Ok();
  }
  // Reached when max_lines lines came without `last` among them; `last` as the final permitted
  // line still succeeds.
  return Status::InvalidArgument(peer_ + " answered '" + request + "' with more than " +
                                 std::to_string(max_lines) + " lines");
}

Status LineClient::Set(const std::string& request) {
  std::vector<std::string> reply;
  if (Status s = Request(request, 1, &reply); !s.ok()) return s;
  // Request has already turned non-zero codes into errors. This catches lines that are no RPRT at
  // all, and ones like "RPRT x", which atoi reads as 0.
  if (reply[0] != "RPRT 0") {
    return Status::InvalidArgument(peer_ + " answered '" + request + "' with '" + reply[0] + "'");
  }
  return Status::Ok();
}

Status LineClient::Refused(const std::string& request, const std::string& line) const {
  return Status::InvalidArgument(peer_ + " answered '" + request + "' with " + line + ": " +
                                 HamlibErrorText(last_code_));
}

}  // namespace zazo::cli
