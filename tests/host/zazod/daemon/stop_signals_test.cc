/*
 * Pins down what zazod does with each signal: reload, report, stop or leave alone. A table fixes
 * the role of chosen signals, and a sweep over the signal numbers then ties the watched list to
 * those roles, so the two cannot drift apart.
 */
#include "host/zazod/daemon/stop_signals.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>

namespace zazo::zazod {
namespace {

TEST(StopSignalsTest, EachSignalHasItsRole) {
  struct Case {
    int signal_number;
    SignalRole role;
  } cases[] = {
      {SIGHUP, SignalRole::kReload},
      {SIGUSR1, SignalRole::kReport},
      {SIGINT, SignalRole::kStop},
      {SIGTERM, SignalRole::kStop},
      {SIGQUIT, SignalRole::kStop},
      {SIGUSR2, SignalRole::kStop},
      {SIGXCPU, SignalRole::kStop},
      {SIGRTMIN, SignalRole::kStop},
      {SIGRTMAX, SignalRole::kStop},
      // A fault of the process keeps its default (a core dump), and a
      // failed write is an error value, not a signal to act on.
      {SIGSEGV, SignalRole::kNone},
      {SIGABRT, SignalRole::kNone},
      {SIGBUS, SignalRole::kNone},
      {SIGPIPE, SignalRole::kNone},
      {SIGXFSZ, SignalRole::kNone},
      {SIGCHLD, SignalRole::kNone},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(RoleOf(c.signal_number), c.role) << SignalName(c.signal_number);
  }
}

TEST(StopSignalsTest, EveryWatchedSignalHasARoleAndNoneIsMissing) {
  // The comparison works both ways: a watched signal without a role fails, and so does a signal
  // with a role that is not watched. The sweep includes SIGRTMAX, itself a stop signal.
  const std::vector<int> watched = WatchedSignals();
  for (int n = 1; n <= SIGRTMAX; ++n) {
    const bool is_watched = std::find(watched.begin(), watched.end(), n) != watched.end();
    EXPECT_EQ(is_watched, RoleOf(n) != SignalRole::kNone) << SignalName(n);
  }
}

TEST(StopSignalsTest, Names) {
  EXPECT_EQ(SignalName(SIGTERM), "SIGTERM");
  EXPECT_EQ(SignalName(SIGHUP), "SIGHUP");
  // Real-time signals are named by their distance from SIGRTMIN, whose number the C library
  // settles at run time.
  EXPECT_EQ(SignalName(SIGRTMIN + 3), "SIGRTMIN+3");
}

}  // namespace
}  // namespace zazo::zazod
