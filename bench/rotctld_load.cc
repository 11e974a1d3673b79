// rotctld_load: a closed-loop load client for any rotctld-protocol server.
//
//   rotctld_load --port PORT [--host H] [--connections N] [--seconds S]
//                [--request "p"|"P 100.00 20.00"] [--rate HZ] [--threads T]
//
// Each connection runs on its own thread and sends the request, waits for
// the whole reply (two lines for p, one otherwise), and sends the next one
// at once, or with --rate on its own schedule of HZ requests a second (a
// tracker's poll). With --threads T (and no --rate) the connections are
// dealt out to T threads instead, each of which keeps all of its own busy,
// one request at a time each, and polls their sockets without ever
// sleeping: on T cores of its own the client then pays no wake-up per
// request, and many connections measure the server, not the client. Every connection has been made
// and answered once before the timing starts, so a server that accepts slowly is measured on all of
// them. Prints one line: requests, error replies (any "RPRT" other than
// "RPRT 0"), seconds, requests per second, p50, p99 and mean round trip in
// microseconds.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <numeric>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

struct Options {
  std::string host = "127.0.0.1";
  int port = 0;
  int connections = 1;
  double seconds = 3.0;
  std::string request = "p";
  double rate = 0;  // requests a second per connection; 0: as fast as answered
  int threads = 0;  // 0: one blocking thread per connection
};

int Connect(const Options& o) {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) return -1;
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<std::uint16_t>(o.port));
  ::inet_pton(AF_INET, o.host.c_str(), &addr.sin_addr);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    ::close(fd);
    return -1;
  }
  int one = 1;
  ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  timeval tv{5, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  return fd;
}

// One request and its whole reply; false when the connection failed.
bool Ask(int fd, const std::string& out, int lines, long* errors) {
  if (::send(fd, out.data(), out.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(out.size())) {
    return false;
  }
  char buf[4096];
  int seen = 0;
  std::string reply;
  while (seen < lines) {
    ssize_t n = ::recv(fd, buf, sizeof buf, 0);
    if (n <= 0) return false;
    reply.append(buf, static_cast<std::size_t>(n));
    seen += static_cast<int>(std::count(buf, buf + n, '\n'));
    // An error is one line however many the request's answer has.
    if (reply.rfind("RPRT", 0) == 0) break;
  }
  if (reply.rfind("RPRT", 0) == 0 && reply.rfind("RPRT 0\n", 0) != 0) ++*errors;
  return true;
}

// Connects and asks once (the warm-up, not counted); the descriptor, or -1
// once `give_up` has passed. A server with a short listen backlog (hamlib's
// rotctld listens with 4) overflows under a crowd of connects: the kernel
// may complete a handshake whose connection the server never accepts, and
// the warm-up then waits in vain. Such a connection is made again until the
// crowd is in.
int ConnectAndWarmUp(const Options& o, const std::string& out, int lines,
                     Clock::time_point give_up) {
  for (;;) {
    const int fd = Connect(o);
    long warm_up_errors = 0;
    if (fd >= 0 && Ask(fd, out, lines, &warm_up_errors)) return fd;
    if (fd >= 0) ::close(fd);
    if (Clock::now() >= give_up) return -1;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

// Connects, asks once (the warm-up, not counted), counts itself ready, then
// runs requests from `go` until `stop`; appends each round trip in
// microseconds.
bool Worker(const Options& o, Clock::time_point give_up, std::atomic<int>& ready,
            const std::atomic<bool>& go, const std::atomic<bool>& stop,
            std::vector<double>* latencies, long* errors) {
  const std::string out = o.request + "\n";
  const int lines = o.request == "p" ? 2 : 1;
  const int fd = ConnectAndWarmUp(o, out, lines, give_up);
  if (fd < 0) return false;
  ready.fetch_add(1);
  while (!go.load()) std::this_thread::sleep_for(std::chrono::microseconds(200));
  const auto period =
      o.rate > 0
          ? std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(1.0 / o.rate))
          : Clock::duration::zero();
  Clock::time_point next = Clock::now();
  while (!stop.load()) {
    if (o.rate > 0) {
      std::this_thread::sleep_until(next);
      next += period;
      if (stop.load()) break;
    }
    Clock::time_point start = Clock::now();
    if (!Ask(fd, out, lines, errors)) {
      ::close(fd);
      return false;
    }
    latencies->push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
  }
  ::send(fd, "q\n", 2, MSG_NOSIGNAL);
  ::close(fd);
  return true;
}

// One connection of a polling thread: its socket and the request in flight.
struct Polled {
  int fd = -1;
  int seen = 0;       // reply lines come so far
  char head[8] = {};  // the reply's first bytes, to tell an error
  std::size_t head_len = 0;
  Clock::time_point sent{};
};

// Connects each of `count` connections and asks once (the warm-up), counts
// them ready, then from `go` until `stop` keeps every one of them asking,
// polling their sockets (epoll, never sleeping); appends each round trip.
bool PollingWorker(const Options& o, int count, Clock::time_point give_up, std::atomic<int>& ready,
                   const std::atomic<bool>& go, const std::atomic<bool>& stop,
                   std::vector<double>* latencies, long* errors) {
  const std::string out = o.request + "\n";
  const int lines = o.request == "p" ? 2 : 1;
  std::vector<Polled> conns(static_cast<std::size_t>(count));
  const int ep = ::epoll_create1(0);
  bool fine = ep >= 0;
  for (std::size_t i = 0; fine && i < conns.size(); ++i) {
    const int fd = ConnectAndWarmUp(o, out, lines, give_up);
    if (fd < 0) {
      fine = false;
      break;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
    epoll_event ev{};
    ev.events = EPOLLIN;
    ev.data.u64 = i;
    ::epoll_ctl(ep, EPOLL_CTL_ADD, fd, &ev);
    conns[i].fd = fd;
    ready.fetch_add(1);
  }
  while (fine && !go.load()) std::this_thread::sleep_for(std::chrono::microseconds(200));
  auto send_one = [&](Polled& c) {
    c.seen = 0;
    c.head_len = 0;
    c.sent = Clock::now();
    return ::send(c.fd, out.data(), out.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(out.size());
  };
  for (Polled& c : conns) {
    if (fine && !send_one(c)) fine = false;
  }
  epoll_event events[64];
  char buf[4096];
  while (fine && !stop.load()) {
    const int n = ::epoll_wait(ep, events, 64, 0);
    for (int e = 0; fine && e < n; ++e) {
      Polled& c = conns[events[e].data.u64];
      const ssize_t got = ::recv(c.fd, buf, sizeof buf, 0);
      if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) continue;
      if (got <= 0) {
        fine = false;
        break;
      }
      for (ssize_t k = 0; k < got && c.head_len < sizeof c.head; ++k) c.head[c.head_len++] = buf[k];
      c.seen += static_cast<int>(std::count(buf, buf + got, '\n'));
      // An error is one line however many the request's answer has.
      const bool rprt = c.head_len >= 4 && std::strncmp(c.head, "RPRT", 4) == 0;
      if (c.seen < (rprt ? 1 : lines)) continue;  // a reply in pieces
      latencies->push_back(
          std::chrono::duration<double, std::micro>(Clock::now() - c.sent).count());
      if (rprt && !(c.head_len >= 7 && std::strncmp(c.head, "RPRT 0\n", 7) == 0)) ++*errors;
      if (!send_one(c)) fine = false;
    }
  }
  for (Polled& c : conns) {
    if (c.fd < 0) continue;
    ::send(c.fd, "q\n", 2, MSG_NOSIGNAL);
    ::close(c.fd);
  }
  if (ep >= 0) ::close(ep);
  return fine;
}

double Percentile(std::vector<double>& v, double p) {
  if (v.empty()) return 0;
  std::size_t i = static_cast<std::size_t>(p * static_cast<double>(v.size() - 1));
  std::nth_element(v.begin(), v.begin() + static_cast<long>(i), v.end());
  return v[i];
}

}  // namespace

int main(int argc, char** argv) {
  Options o;
  for (int i = 1; i + 1 < argc; i += 2) {
    std::string a = argv[i];
    if (a == "--host")
      o.host = argv[i + 1];
    else if (a == "--port")
      o.port = std::atoi(argv[i + 1]);
    else if (a == "--connections")
      o.connections = std::atoi(argv[i + 1]);
    else if (a == "--seconds")
      o.seconds = std::atof(argv[i + 1]);
    else if (a == "--request")
      o.request = argv[i + 1];
    else if (a == "--rate")
      o.rate = std::atof(argv[i + 1]);
    else if (a == "--threads")
      o.threads = std::atoi(argv[i + 1]);
    else {
      std::fprintf(stderr, "rotctld_load: unknown option %s\n", a.c_str());
      return 2;
    }
  }
  if (o.port <= 0 || o.connections <= 0 || o.seconds <= 0) {
    std::fprintf(stderr,
                 "usage: rotctld_load --port PORT [--host H] [--connections N] [--seconds S] "
                 "[--request REQ]\n");
    return 2;
  }
  std::atomic<int> ready{0};
  std::atomic<int> gave_up{0};
  std::atomic<bool> go{false};
  std::atomic<bool> stop{false};
  std::vector<std::vector<double>> latencies(static_cast<std::size_t>(o.connections));
  std::vector<int> ok(static_cast<std::size_t>(o.connections), 0);
  std::vector<long> errors(static_cast<std::size_t>(o.connections), 0);
  std::vector<std::thread> threads;
  // Every connection made and answered once (a server with a short listen
  // backlog takes seconds over many), or 30 s; a connection that failed is
  // reported below.
  const Clock::time_point give_up = Clock::now() + std::chrono::seconds(30);
  const bool polling = o.threads > 0 && o.rate <= 0;
  const int workers = polling ? std::min(o.threads, o.connections) : o.connections;
  for (int c = 0; c < workers; ++c) {
    // A polling thread's share of the connections: the whole count is
    // served, the remainder by the first threads.
    const int share = polling ? o.connections / workers + (c < o.connections % workers ? 1 : 0) : 1;
    latencies[static_cast<std::size_t>(c)].reserve(1 << 20);
    threads.emplace_back([&, c, share] {
      const std::size_t i = static_cast<std::size_t>(c);
      const bool fine =
          polling ? PollingWorker(o, share, give_up, ready, go, stop, &latencies[i], &errors[i])
                  : Worker(o, give_up, ready, go, stop, &latencies[i], &errors[i]);
      ok[i] = fine ? share : 0;
      if (!fine) gave_up.fetch_add(share);
    });
  }
  while (ready.load() + gave_up.load() < o.connections && Clock::now() < give_up) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  Clock::time_point start = Clock::now();
  go.store(true);
  std::this_thread::sleep_for(std::chrono::duration<double>(o.seconds));
  stop.store(true);
  double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
  for (std::thread& t : threads) t.join();
  std::vector<double> all;
  for (auto& v : latencies) all.insert(all.end(), v.begin(), v.end());
  int failed = o.connections - std::accumulate(ok.begin(), ok.end(), 0);
  if (failed > 0) {
    std::fprintf(stderr, "rotctld_load: %d of %d connections failed\n", failed, o.connections);
    return 1;
  }
  long error_replies = 0;
  for (long e : errors) error_replies += e;
  // errors= stays ahead of rps=: bench/rotctld-compare reads from rps= on.
  double sum = 0;
  for (double v : all) sum += v;
  const double mean = all.empty() ? 0 : sum / static_cast<double>(all.size());
  std::printf(
      "requests=%zu errors=%ld seconds=%.2f rps=%.0f p50_us=%.1f p99_us=%.1f mean_us=%.1f\n",
      all.size(), error_replies, elapsed, static_cast<double>(all.size()) / elapsed,
      Percentile(all, 0.50), Percentile(all, 0.99), mean);
  return 0;
}
