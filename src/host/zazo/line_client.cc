#include "host/zazo/line_client.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace zazo::cli {
namespace {

std::string Errno(int e) {
  if (e == ECONNREFUSED) return "connection refused (is zazod running?)";
  return std::strerror(e);
}

// Waits for `events` on fd until the deadline; false on timeout.
bool Wait(int fd, short events, std::chrono::milliseconds timeout) {
  pollfd p{fd, events, 0};
  int r;
  do {
    r = ::poll(&p, 1, static_cast<int>(timeout.count()));
  } while (r < 0 && errno == EINTR);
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
      "command rejected (no radio serves that band?)",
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
  int n = -code;
  if (n >= 0 && n < static_cast<int>(sizeof kTexts / sizeof kTexts[0])) return kTexts[n];
  return "error " + std::to_string(code);
}

LineClient::~LineClient() { Close(); }

void LineClient::Close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

std::string LineClient::Connect(const std::string& host, std::uint16_t port,
                                std::chrono::milliseconds timeout) {
  timeout_ = timeout;
  peer_ = host + ":" + std::to_string(port);
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  int gai = ::getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found);
  if (gai != 0) return "cannot resolve " + host + ": " + ::gai_strerror(gai);
  std::string error = "cannot connect to " + peer_;
  for (addrinfo* a = found; a != nullptr; a = a->ai_next) {
    int fd = ::socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, a->ai_protocol);
    if (fd < 0) continue;
    int r = ::connect(fd, a->ai_addr, a->ai_addrlen);
    int e = r == 0 ? 0 : errno;
    if (e == EINPROGRESS) {
      if (!Wait(fd, POLLOUT, timeout)) {
        e = ETIMEDOUT;
      } else {
        socklen_t len = sizeof e;
        ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &e, &len);
      }
    }
    if (e == 0) {
      fd_ = fd;
      ::freeaddrinfo(found);
      return {};
    }
    ::close(fd);
    error = "cannot connect to " + peer_ + ": " + (e == ETIMEDOUT ? "timed out" : Errno(e));
  }
  ::freeaddrinfo(found);
  return error;
}

bool LineClient::ReadLine(std::string* line, std::string* error) {
  for (;;) {
    std::size_t nl = buffer_.find('\n');
    if (nl != std::string::npos) {
      *line = buffer_.substr(0, nl);
      buffer_.erase(0, nl + 1);
      return true;
    }
    if (!Wait(fd_, POLLIN, timeout_)) {
      *error = "no answer from " + peer_ + " within " + std::to_string(timeout_.count()) + " ms";
      return false;
    }
    char chunk[1024];
    ssize_t n = ::recv(fd_, chunk, sizeof chunk, 0);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (n <= 0) {
      *error = peer_ + " closed the connection" + (n < 0 ? ": " + Errno(errno) : "");
      return false;
    }
    buffer_.append(chunk, static_cast<std::size_t>(n));
  }
}

bool LineClient::Send(const std::string& request, std::string* error) {
  last_code_ = 0;
  std::string out = request + "\n";
  std::size_t sent = 0;
  while (sent < out.size()) {
    if (!Wait(fd_, POLLOUT, timeout_)) {
      *error = "cannot send to " + peer_ + ": timed out";
      return false;
    }
    ssize_t n = ::send(fd_, out.data() + sent, out.size() - sent, MSG_NOSIGNAL);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (n < 0) {
      *error = "cannot send to " + peer_ + ": " + Errno(errno);
      return false;
    }
    sent += static_cast<std::size_t>(n);
  }
  return true;
}

std::vector<std::string> LineClient::Request(const std::string& request, int lines,
                                             std::string* error) {
  if (!Send(request, error)) return {};
  std::vector<std::string> reply;
  while (static_cast<int>(reply.size()) < lines) {
    std::string line;
    if (!ReadLine(&line, error)) return {};
    if (reply.empty() && line.rfind("RPRT ", 0) == 0) {
      int code = std::atoi(line.c_str() + 5);
      if (code != 0 || lines > 1) {
        last_code_ = code;
        *error = peer_ + " answered '" + request + "' with " + line + ": " + HamlibErrorText(code);
        return {};
      }
    }
    reply.push_back(line);
  }
  return reply;
}

std::vector<std::string> LineClient::RequestUntil(const std::string& request,
                                                  const std::string& last, int max_lines,
                                                  std::string* error) {
  if (!Send(request, error)) return {};
  std::vector<std::string> reply;
  while (static_cast<int>(reply.size()) < max_lines) {
    std::string line;
    if (!ReadLine(&line, error)) return {};
    if (reply.empty() && line.rfind("RPRT ", 0) == 0) {
      last_code_ = std::atoi(line.c_str() + 5);
      *error =
          peer_ + " answered '" + request + "' with " + line + ": " + HamlibErrorText(last_code_);
      return {};
    }
    reply.push_back(line);
    if (line == last) return reply;
  }
  *error =
      peer_ + " answered '" + request + "' with more than " + std::to_string(max_lines) + " lines";
  return {};
}

std::string LineClient::Set(const std::string& request) {
  std::string error;
  std::vector<std::string> reply = Request(request, 1, &error);
  if (!error.empty()) return error;
  if (reply[0] != "RPRT 0") return peer_ + " answered '" + request + "' with '" + reply[0] + "'";
  return {};
}

}  // namespace zazo::cli
