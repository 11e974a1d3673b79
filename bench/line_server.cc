// line_server: the loopback limit for the protocol benchmarks. A minimal
// line server that answers each request line at once, with a reply of the
// shape the request expects (two lines for rotctld's p, one otherwise), so
// that bench/run's load client measures what the machine's loopback and
// kernel allow, with no daemon behind it.
//
//   line_server                  listens on a free 127.0.0.1 port, prints it,
//                                and serves until killed (SIGTERM)
//   line_server --spin [--threads N]
//
// Two kinds of limit. The default: one thread per connection, blocking
// reads, the simplest server that keeps every core busy under many
// connections; it pays a sleeping thread's wake-up for every request.
// --spin: N threads (default 4), each with its own epoll set that it polls
// without ever sleeping while it serves, connections dealt out in turn: the
// fastest answer a server can give, at the price of N whole cores.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace {

// Appends the replies to the complete lines in `pending` and drops them;
// false when a line asks to quit.
bool Answer(std::string& pending, std::string& out) {
  std::size_t start = 0;
  bool go_on = true;
  for (std::size_t nl; (nl = pending.find('\n', start)) != std::string::npos; start = nl + 1) {
    const std::string_view line(pending.data() + start, nl - start);
    if (line == "p") {
      out += "0.000000\n0.000000\n";
    } else if (line == "f") {
      out += "145000000\n";
    } else if (line == "q") {
      go_on = false;
      break;
    } else {
      out += "RPRT 0\n";
    }
  }
  pending.erase(0, start);
  return go_on;
}

void Serve(int fd) {
  int one = 1;
  ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  char buf[4096];
  std::string pending;
  std::string out;
  for (;;) {
    const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
    if (n <= 0) break;
    pending.append(buf, static_cast<std::size_t>(n));
    out.clear();
    const bool go_on = Answer(pending, out);
    if (!out.empty() && ::send(fd, out.data(), out.size(), MSG_NOSIGNAL) < 0) break;
    if (!go_on) break;
  }
  ::close(fd);
}

// One spinning thread: polls its epoll set without ever sleeping while it
// holds a connection (and sleeps while it holds none, so that an idle limit
// takes no core from the servers measured between its runs).
void Spin(int epoll_fd) {
  std::map<int, std::string> pending;
  epoll_event events[64];
  char buf[4096];
  std::string out;
  for (;;) {
    const int n = ::epoll_wait(epoll_fd, events, 64, pending.empty() ? 100 : 0);
    for (int i = 0; i < n; ++i) {
      const int fd = events[i].data.fd;
      const ssize_t got = ::recv(fd, buf, sizeof buf, MSG_DONTWAIT);
      if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) continue;
      bool go_on = got > 0;
      std::string& p = pending[fd];
      out.clear();
      if (go_on) {
        p.append(buf, static_cast<std::size_t>(got));
        go_on = Answer(p, out);
        if (!out.empty() && ::send(fd, out.data(), out.size(), MSG_NOSIGNAL) < 0) go_on = false;
      }
      if (!go_on) {
        ::epoll_ctl(epoll_fd, EPOLL_CTL_DEL, fd, nullptr);
        ::close(fd);
        pending.erase(fd);
      }
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  bool spin = false;
  int threads = 4;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--spin") {
      spin = true;
    } else if (a == "--threads" && i + 1 < argc) {
      threads = std::max(1, std::atoi(argv[++i]));
    } else {
      std::fprintf(stderr, "usage: line_server [--spin [--threads N]]\n");
      return 2;
    }
  }
  const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
  int one = 1;
  ::setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  if (::bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      ::listen(listener, 4096) != 0 ||
      ::getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
    std::perror("line_server");
    return 1;
  }
  std::printf("%u\n", ntohs(addr.sin_port));
  std::fflush(stdout);
  std::vector<int> sets;
  if (spin) {
    for (int i = 0; i < threads; ++i) {
      sets.push_back(::epoll_create1(0));
      std::thread(Spin, sets.back()).detach();
    }
  }
  for (std::size_t turn = 0;; ++turn) {
    const int fd = ::accept(listener, nullptr, nullptr);
    if (fd < 0) continue;
    if (!spin) {
      std::thread(Serve, fd).detach();
      continue;
    }
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    epoll_event ev{};
    ev.events = EPOLLIN;
    ev.data.fd = fd;
    ::epoll_ctl(sets[turn % sets.size()], EPOLL_CTL_ADD, fd, &ev);
  }
}
