// Once a connection is up, answering rotctld p and P and rigctld f and F
// takes no heap memory on any thread of zazod: the network threads, the
// driver thread, the timer thread and the page's.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <string_view>
#include <thread>

#include "host/zazod/daemon/daemon.h"
#include "host/zazod/daemon/loopback_daemon.h"
#include "support/allocation_counter.h"
#include "support/temp_dir.h"

namespace zazo::zazod {
namespace {

// A blocking loopback client that allocates nothing per request: the
// counted stretch counts every thread of the process, this one's too.
class RawClient {
 public:
  explicit RawClient(std::uint16_t port) : fd_(::socket(AF_INET, SOCK_STREAM, 0)) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const int one = 1;
    ::setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    // Bounded: a daemon that stops answering fails the test, not hangs it.
    const timeval timeout{5, 0};
    ::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    connected_ = ::connect(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
  }
  ~RawClient() { ::close(fd_); }
  RawClient(const RawClient&) = delete;
  RawClient& operator=(const RawClient&) = delete;

  bool connected() const { return connected_; }

  // Sends `line` (with its '\n') and reads the reply of `lines` lines; the
  // reply, or empty when the daemon did not give one.
  std::string_view Ask(std::string_view line, int lines) {
    if (::send(fd_, line.data(), line.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(line.size())) {
      return {};
    }
    std::size_t n = 0;
    while (lines > 0 && n < sizeof reply_) {
      const ssize_t got = ::recv(fd_, reply_ + n, sizeof reply_ - n, 0);
      if (got <= 0) return {};
      for (ssize_t i = 0; i < got; ++i) {
        if (reply_[n + static_cast<std::size_t>(i)] == '\n') --lines;
      }
      n += static_cast<std::size_t>(got);
    }
    return lines == 0 ? std::string_view(reply_, n) : std::string_view();
  }

 private:
  int fd_;
  bool connected_ = false;
  char reply_[512];
};

struct Request {
  const char* name;
  bool rigctld;
  // Two lines, sent in turn: a target or frequency that changes each time,
  // so every request reaches the driver.
  std::string_view lines[2];
  int reply_lines;
  std::string_view reply;  // the whole reply; empty: any reply
};

TEST(SteadyRequestAllocationTest, PAndFAnsweredWithoutHeapMemoryOnAnyThread) {
  testing::TempDir dir;
  MemoryLogger log;
  DaemonOptions options = LoopbackOptions(dir.path());
  // Several network loops, as on any machine with more than one core: the
  // two connections are served on loops of their own.
  options.network.io_threads = 3;
  std::unique_ptr<Daemon> daemon;
  ASSERT_TRUE(Daemon::Start(options, log, &daemon).ok());
  std::thread loop([&] { daemon->Run(); });

  {
    RawClient rot(daemon->rotctld_port());
    RawClient rig(daemon->rigctld_port());
    ASSERT_TRUE(rot.connected());
    ASSERT_TRUE(rig.connected());
    // The demo profile's radios serve 144 MHz.
    const Request requests[] = {
        {"p", false, {"p\n", "p\n"}, 2, {}},
        {"P", false, {"P 10 20\n", "P 12 20\n"}, 1, "RPRT 0\n"},
        {"f", true, {"f\n", "f\n"}, 1, {}},
        {"F", true, {"F 145950000\n", "F 145951000\n"}, 1, "RPRT 0\n"},
    };
    // Warm-up: the radios open, the rotor tracks (a second target), the
    // connections' buffers and Asio's recycled memory are in place.
    for (int i = 0; i < 20; ++i) {
      for (const Request& r : requests) {
        RawClient& client = r.rigctld ? rig : rot;
        ASSERT_FALSE(client.Ask(r.lines[i % 2], r.reply_lines).empty()) << r.name;
      }
    }
    ASSERT_EQ(rot.Ask("s\n", 1), "TRACKING\n");

    constexpr int kRounds = 40;
    std::uint64_t allocations[std::size(requests)] = {};
    int wrong_replies[std::size(requests)] = {};
    const testing::ProcessAllocationCounter whole_batch;
    for (int round = 0; round < kRounds; ++round) {
      for (std::size_t k = 0; k < std::size(requests); ++k) {
        const Request& r = requests[k];
        RawClient& client = r.rigctld ? rig : rot;
        const testing::ProcessAllocationCounter counter;
        const std::string_view reply = client.Ask(r.lines[round % 2], r.reply_lines);
        allocations[k] += counter.count();
        if (reply.empty() || (!r.reply.empty() && reply != r.reply)) ++wrong_replies[k];
      }
    }
    // A pause inside the count: ticks pass, each publishing a fresh
    // snapshot on the driver thread, and they are counted as well.
    std::this_thread::sleep_for(std::chrono::milliseconds(600));
    const std::uint64_t batch_allocations = whole_batch.count();
    EXPECT_EQ(batch_allocations, 0u) << "heap allocations in the batch, its requests and ticks";
    for (std::size_t k = 0; k < std::size(requests); ++k) {
      EXPECT_EQ(allocations[k], 0u)
          << requests[k].name << ": heap allocations in " << kRounds << " requests";
      EXPECT_EQ(wrong_replies[k], 0) << requests[k].name;
    }
    // The same requests answered as they should after the count.
    EXPECT_EQ(rig.Ask("f\n", 1), "145951000\n");
    EXPECT_EQ(rot.Ask("+\\get_pos\n", 4).substr(0, 9), "get_pos:\n");
  }

  daemon->Stop();
  loop.join();
}

}  // namespace
}  // namespace zazo::zazod
