// Load client for line protocols in hamlib's rotctld/rigctld style: opens N
// loopback connections, each sending one request line again and again for a
// fixed time, and measures every round trip (request written to reply fully
// read). The same client drives zazod and hamlib's own daemons, so the two
// are compared under identical conditions.
//
//   rotctld_load --port P [--host 127.0.0.1] [--connections N] [--seconds S]
//                [--request "p"] [--reply-lines 2]
//
// A reply is `--reply-lines` lines, or one line starting "RPRT" (hamlib's
// error form, which also ends a reply of any length). Prints one JSON object
// on stdout: requests, errors, requests per second, and latency percentiles
// in microseconds. Exits non-zero if a connection failed or no reply came.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <sys/time.h>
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

using SteadyClock = std::chrono::steady_clock;

struct Options {
  std::string host = "127.0.0.1";
  int port = 0;
  int connections = 1;
  double seconds = 2.0;
  std::string request = "p";
  int reply_lines = 2;
};

// Returns false (and says why) on an unknown option or a bad value.
bool ParseOptions(int argc, char** argv, Options* o) {
  for (int i = 1; i < argc; ++i) {
    const std::string name = argv[i];
    if (i + 1 >= argc) {
      std::fprintf(stderr, "rotctld_load: %s needs a value\n", name.c_str());
      return false;
    }
    const char* value = argv[++i];
    if (name == "--host") {
      o->host = value;
    } else if (name == "--port") {
      o->port = std::atoi(value);
    } else if (name == "--connections") {
      o->connections = std::atoi(value);
    } else if (name == "--seconds") {
      o->seconds = std::atof(value);
    } else if (name == "--request") {
      o->request = value;
    } else if (name == "--reply-lines") {
      o->reply_lines = std::atoi(value);
    } else {
      std::fprintf(stderr, "rotctld_load: unknown option %s\n", name.c_str());
      return false;
    }
  }
  if (o->port <= 0 || o->port > 65535 || o->connections < 1 || o->connections > 256 ||
      o->seconds <= 0 || o->seconds > 600 || o->reply_lines < 1) {
    std::fprintf(stderr, "rotctld_load: bad --port, --connections, --seconds or --reply-lines\n");
    return false;
  }
  return true;
}

// One connection's loop and what it measured.
struct Worker {
  int fd = -1;
  std::vector<std::int64_t> latencies_ns;
  std::int64_t errors = 0;  // replies that were an RPRT error code other than 0
  std::string first_reply;
  bool failed = false;
  std::string failure;
};

int Connect(const Options& o, std::string* why) {
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<std::uint16_t>(o.port));
  if (::inet_pton(AF_INET, o.host.c_str(), &addr.sin_addr) != 1) {
    *why = "bad address " + o.host;
    return -1;
  }
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) {
    *why = std::string("socket: ") + std::strerror(errno);
    return -1;
  }
  // Every wait is bounded: a daemon that stops answering ends the run.
  timeval timeout{2, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
  ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
  const int one = 1;
  ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    *why = std::string("connect: ") + std::strerror(errno);
    ::close(fd);
    return -1;
  }
  return fd;
}

void Run(const Options& o, const std::atomic<bool>& go, SteadyClock::time_point* end,
         Worker* w) {
  const std::string line = o.request + "\n";
  char buf[4096];
  std::string pending;  // bytes read past the current reply (none in a lockstep protocol)
  while (!go.load(std::memory_order_acquire)) std::this_thread::yield();
  while (SteadyClock::now() < *end) {
    const auto t0 = SteadyClock::now();
    if (::send(w->fd, line.data(), line.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(line.size())) {
      w->failed = true;
      w->failure = std::string("send: ") + std::strerror(errno);
      return;
    }
    int lines = 0;
    std::string reply;
    bool done = false;
    while (!done) {
      std::size_t nl;
      while (!done && (nl = pending.find('\n')) != std::string::npos) {
        const std::string one_line = pending.substr(0, nl);
        pending.erase(0, nl + 1);
        reply += one_line + "\n";
        ++lines;
        const bool rprt = one_line.rfind("RPRT", 0) == 0;
        if (rprt && one_line != "RPRT 0") ++w->errors;
        if (rprt || lines == o.reply_lines) done = true;
      }
      if (done) break;
      const ssize_t n = ::recv(w->fd, buf, sizeof buf, 0);
      if (n <= 0) {
        w->failed = true;
        w->failure = n == 0 ? "connection closed by the server"
                            : std::string("recv: ") + std::strerror(errno);
        return;
      }
      pending.append(buf, static_cast<std::size_t>(n));
    }
    w->latencies_ns.push_back(
        std::chrono::duration_cast<std::chrono::nanoseconds>(SteadyClock::now() - t0).count());
    if (w->first_reply.empty()) w->first_reply = reply;
  }
}

double Percentile(const std::vector<std::int64_t>& sorted, double p) {
  if (sorted.empty()) return 0;
  const std::size_t i = std::min(sorted.size() - 1,
                                 static_cast<std::size_t>(p * static_cast<double>(sorted.size())));
  return static_cast<double>(sorted[i]) / 1000.0;
}

// JSON string body of `s` (quotes, backslashes and control bytes escaped).
std::string Escape(const std::string& s) {
  std::string out;
  for (unsigned char c : s) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20 || c >= 0x7f) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\u%04x", c);
      out += hex;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  Options o;
  if (!ParseOptions(argc, argv, &o)) return 2;
  std::vector<Worker> workers(static_cast<std::size_t>(o.connections));
  for (Worker& w : workers) {
    std::string why;
    w.fd = Connect(o, &why);
    if (w.fd < 0) {
      std::fprintf(stderr, "rotctld_load: %s\n", why.c_str());
      return 1;
    }
    w.latencies_ns.reserve(1 << 16);
  }
  std::atomic<bool> go{false};
  SteadyClock::time_point end;
  std::vector<std::thread> threads;
  for (Worker& w : workers) threads.emplace_back(Run, std::cref(o), std::cref(go), &end, &w);
  const auto start = SteadyClock::now();
  end = start + std::chrono::duration_cast<SteadyClock::duration>(
                    std::chrono::duration<double>(o.seconds));
  go.store(true, std::memory_order_release);
  for (std::thread& t : threads) t.join();
  const double elapsed = std::chrono::duration<double>(SteadyClock::now() - start).count();

  std::vector<std::int64_t> all;
  std::int64_t errors = 0;
  int failed = 0;
  std::string failure;
  for (Worker& w : workers) {
    all.insert(all.end(), w.latencies_ns.begin(), w.latencies_ns.end());
    errors += w.errors;
    if (w.failed) {
      ++failed;
      failure = w.failure;
    }
    ::close(w.fd);
  }
  std::sort(all.begin(), all.end());
  std::printf(
      "{\"request\": \"%s\", \"connections\": %d, \"seconds\": %.3f, \"requests\": %zu, "
      "\"errors\": %lld, \"failed_connections\": %d, \"failure\": \"%s\", \"rps\": %.1f, "
      "\"p50_us\": %.1f, \"p99_us\": %.1f, \"max_us\": %.1f, \"first_reply\": \"%s\"}\n",
      Escape(o.request).c_str(), o.connections, elapsed, all.size(),
      static_cast<long long>(errors), failed, Escape(failure).c_str(),
      static_cast<double>(all.size()) / elapsed, Percentile(all, 0.50), Percentile(all, 0.99),
      all.empty() ? 0.0 : static_cast<double>(all.back()) / 1000.0,
      Escape(workers[0].first_reply).c_str());
  return failed > 0 || all.empty() ? 1 : 0;
}
