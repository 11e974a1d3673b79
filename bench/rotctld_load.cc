// rotctld_load: a closed-loop load client for any rotctld-protocol server.
//
//   rotctld_load --port PORT [--host H] [--connections N] [--seconds S]
//                [--request "p"|"P 100.00 20.00"] [--rate HZ]
//
// Each connection runs on its own thread and sends the request, waits for
// the whole reply (two lines for p, one otherwise), and sends the next one
// at once, or with --rate on its own schedule of HZ requests a second (a
// tracker's poll). Every connection has been made and answered once before
// the timing starts, so a server that accepts slowly is measured on all of
// them. Prints one line: requests, error replies (any "RPRT" other than
// "RPRT 0"), seconds, requests per second, p50, p99 and mean round trip in
// microseconds.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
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

// Connects, asks once (the warm-up, not counted), counts itself ready, then
// runs requests from `go` until `stop`; appends each round trip in
// microseconds.
bool Worker(const Options& o, Clock::time_point give_up, std::atomic<int>& ready,
            const std::atomic<bool>& go, const std::atomic<bool>& stop,
            std::vector<double>* latencies, long* errors) {
  const std::string out = o.request + "\n";
  const int lines = o.request == "p" ? 2 : 1;
  // A server with a short listen backlog (hamlib's rotctld listens with 4)
  // overflows under a crowd of connects: the kernel may complete a handshake
  // whose connection the server never accepts, and the warm-up then waits in
  // vain. Such a connection is made again until the crowd is in.
  int fd = -1;
  for (;;) {
    fd = Connect(o);
    long warm_up_errors = 0;
    if (fd >= 0 && Ask(fd, out, lines, &warm_up_errors)) break;
    if (fd >= 0) ::close(fd);
    if (Clock::now() >= give_up) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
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
  for (int c = 0; c < o.connections; ++c) {
    latencies[static_cast<std::size_t>(c)].reserve(1 << 20);
    threads.emplace_back([&, c] {
      const bool fine = Worker(o, give_up, ready, go, stop, &latencies[static_cast<std::size_t>(c)],
                               &errors[static_cast<std::size_t>(c)]);
      ok[static_cast<std::size_t>(c)] = fine ? 1 : 0;
      if (!fine) gave_up.fetch_add(1);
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
  int failed = o.connections - static_cast<int>(std::count(ok.begin(), ok.end(), 1));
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
