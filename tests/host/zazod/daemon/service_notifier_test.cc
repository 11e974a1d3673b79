/*
 * Plays the service manager for ServiceNotifier: the fixture binds a datagram socket, names it in
 * the environment, and reads back what each call sent. The watchdog interval comes from
 * environment variables alone, so its test sets those and sends nothing. The last test runs
 * without the fixture, hence without a socket to notify.
 */
#include "host/zazod/daemon/service_notifier.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <string>

#include "support/temp_dir.h"

namespace zazo::zazod {
namespace {

// A service manager's notification socket, bound by the test, named in
// $NOTIFY_SOCKET while the test runs.
class ServiceNotifierTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fd_ = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(fd_, 0);
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    const std::string path = dir_.path() + "/notify";
    // sun_path is a small fixed array; the strict comparison leaves room for the terminating zero
    // that the zeroed struct supplies.
    ASSERT_LT(path.size(), sizeof a.sun_path);
    path.copy(a.sun_path, path.size());
    ASSERT_EQ(::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    // After two seconds without a notice recv gives up, so a missing one fails the comparison
    // instead of hanging the test.
    timeval tv{2, 0};
    ::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    ::setenv("NOTIFY_SOCKET", path.c_str(), 1);
  }
  // The environment belongs to the whole process, so leftovers would reach the tests that run
  // after this one.
  void TearDown() override {
    ::unsetenv("NOTIFY_SOCKET");
    ::unsetenv("WATCHDOG_USEC");
    ::unsetenv("WATCHDOG_PID");
    ::close(fd_);
  }
  std::string Next() {
    char buffer[512];
    // One recv takes one datagram, so each call returns a single whole notice even when several
    // are queued.
    const ssize_t n = ::recv(fd_, buffer, sizeof buffer, 0);
    return n > 0 ? std::string(buffer, static_cast<std::size_t>(n)) : std::string();
  }

  testing::TempDir dir_;
  int fd_ = -1;
};

TEST_F(ServiceNotifierTest, EachNoticeReachesTheManager) {
  ServiceNotifier n;
  n.Ready("serving");
  EXPECT_EQ(Next(), "READY=1\nSTATUS=serving");
  n.Reloading();
  const std::string reloading = Next();
  EXPECT_TRUE(reloading.starts_with("RELOADING=1\n")) << reloading;
  EXPECT_NE(reloading.find("\nMONOTONIC_USEC="), std::string::npos) << reloading;
  n.Alive();
  EXPECT_EQ(Next(), "WATCHDOG=1");
  n.Stopping();
  EXPECT_EQ(Next(), "STOPPING=1\nSTATUS=stopping");
}

TEST_F(ServiceNotifierTest, TheWatchdogIntervalIsHalfTheManagersTimeForThisProcess) {
  struct Case {
    const char* usec;
    bool this_pid;
    long long expect_us;
  };
  // For example, 4000000 microseconds with this process's id gives 2000000; with the id one
  // higher, or with text that is no number, the interval is 0, meaning no watchdog.
  const Case cases[] = {
      {nullptr, true, 0},
      {"4000000", true, 2000000},
      {"4000000", false, 0},  // meant for another process
      {"junk", true, 0},
  };
  for (const Case& c : cases) {
    if (c.usec == nullptr) {
      ::unsetenv("WATCHDOG_USEC");
    } else {
      ::setenv("WATCHDOG_USEC", c.usec, 1);
    }
    ::setenv("WATCHDOG_PID", std::to_string(c.this_pid ? ::getpid() : ::getpid() + 1).c_str(), 1);
    EXPECT_EQ(ServiceNotifier::WatchdogInterval().count(), c.expect_us)
        << (c.usec ? c.usec : "unset");
  }
}

TEST(ServiceNotifierWithoutManager, DoesNothingAndSaysNoWatchdog) {
  ::unsetenv("NOTIFY_SOCKET");
  ::unsetenv("WATCHDOG_USEC");
  ServiceNotifier n;
  n.Ready("serving");
  n.Alive();
  EXPECT_EQ(ServiceNotifier::WatchdogInterval().count(), 0);
}

}  // namespace
}  // namespace zazo::zazod
