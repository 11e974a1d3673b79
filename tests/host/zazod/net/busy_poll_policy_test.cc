#include "host/zazod/net/busy_poll_policy.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace zazo::zazod {
namespace {

using Clock = BusyPollPolicy::Clock;
using std::chrono::microseconds;
using std::chrono::milliseconds;

// Which of the next `wakes` wake-ups poll, each window ending as `caught`
// says, as a string: 'P' polled, '.' skipped.
std::string Pattern(BusyPollPolicy& policy, int wakes, bool caught, Clock::time_point now = {}) {
  std::string out;
  for (int i = 0; i < wakes; ++i) {
    const bool poll = policy.ShouldPoll(now, 1);
    out += poll ? 'P' : '.';
    if (poll) policy.WindowEnded(caught, now);
  }
  return out;
}

TEST(BusyPollPolicy, WindowsThatCatchNothingAreSkippedEverLonger) {
  BusyPollPolicy policy;
  EXPECT_EQ(Pattern(policy, 16, false), "P.P..P....P.....");
  // The gaps stop growing at kMostSkipped wake-ups.
  std::string far = Pattern(policy, 400, false);
  const std::string gap = 'P' + std::string(BusyPollPolicy::kMostSkipped, '.') + 'P';
  EXPECT_NE(far.find(gap), std::string::npos);
  EXPECT_EQ(far.find('P' + std::string(BusyPollPolicy::kMostSkipped + 1, '.')), std::string::npos);
}

TEST(BusyPollPolicy, AClientThatAsksAgainAtOnceKeepsTheLoopPolling) {
  BusyPollPolicy policy;
  EXPECT_EQ(Pattern(policy, 8, true), "PPPPPPPP");
  // After misses, one caught window brings polling back at once.
  Pattern(policy, 20, false);
  while (!policy.ShouldPoll({}, 1)) {
  }
  policy.WindowEnded(true, {});
  EXPECT_EQ(Pattern(policy, 4, true), "PPPP");
}

TEST(BusyPollPolicy, AContendedCoreStopsPollingForABackOffThatDoubles) {
  BusyPollPolicy policy;
  Clock::time_point t{};
  EXPECT_TRUE(policy.Yielded(microseconds(2), t));  // an idle core: back at once
  EXPECT_TRUE(policy.Yielded(BusyPollPolicy::kContendedYield, t));
  // A neighbour took the core: no polling for 10 ms, then 20, 40 ...
  milliseconds expected = BusyPollPolicy::kFirstBackOff;
  for (int round = 0; round < 12; ++round) {
    SCOPED_TRACE(round);
    EXPECT_FALSE(policy.Yielded(milliseconds(3), t));
    EXPECT_FALSE(policy.ShouldPoll(t + expected - microseconds(1), 1));
    t += expected;
    EXPECT_TRUE(policy.ShouldPoll(t, 1));
    expected = std::min(expected * 2, BusyPollPolicy::kLongestBackOff);
  }
  EXPECT_EQ(policy.contended(), 12);
  // A clean window soon after a contention keeps the long back-off; only a
  // whole kLongestBackOff without one brings the first back.
  EXPECT_FALSE(policy.Yielded(milliseconds(3), t));
  policy.WindowEnded(true, t + milliseconds(500));
  EXPECT_FALSE(policy.Yielded(milliseconds(3), t + milliseconds(500)));
  t += milliseconds(500) + BusyPollPolicy::kLongestBackOff;
  EXPECT_FALSE(policy.ShouldPoll(t - microseconds(1), 1));
  EXPECT_TRUE(policy.ShouldPoll(t, 1));
  policy.WindowEnded(true, t);
  EXPECT_FALSE(policy.Yielded(milliseconds(3), t));
  EXPECT_FALSE(policy.ShouldPoll(t + BusyPollPolicy::kFirstBackOff - microseconds(1), 1));
  EXPECT_TRUE(policy.ShouldPoll(t + BusyPollPolicy::kFirstBackOff, 1));
}

TEST(BusyPollPolicy, ALongTurnStopsPollingOnlyWhenTheThreadWaitedForItsCore) {
  Clock::time_point t{};
  const milliseconds long_turn(3);
  struct Case {
    std::optional<Clock::duration> queued;
    bool polls_on;
  };
  const Case cases[] = {
      {std::nullopt, false},    // the kernel does not say: the time alone decides
      {microseconds(0), true},  // an interrupt or the host took the core
      {BusyPollPolicy::kLeastQueued - std::chrono::nanoseconds(1), true},
      {BusyPollPolicy::kLeastQueued, false},  // another thread had it
      {milliseconds(3), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.queued ? std::to_string(c.queued->count()) + " ns queued" : "unknown");
    BusyPollPolicy policy;
    EXPECT_EQ(policy.Yielded(long_turn, t, c.queued), c.polls_on);
    EXPECT_EQ(policy.ShouldPoll(t + microseconds(1), 1), c.polls_on);
    EXPECT_EQ(policy.contended(), c.polls_on ? 0 : 1);
  }
}

TEST(BusyPollPolicy, OnlyALoopWithOneOrTwoConnectionsPolls) {
  for (std::size_t seated : {0u, 1u, 2u, 3u, 4u, 64u}) {
    SCOPED_TRACE(seated);
    BusyPollPolicy policy;
    const bool polls = seated <= 2;
    std::string got;
    for (int i = 0; i < 8; ++i) {
      const bool poll = policy.ShouldPoll({}, seated);
      got += poll ? 'P' : '.';
      if (poll) policy.WindowEnded(true, {});
    }
    EXPECT_EQ(got, std::string(8, polls ? 'P' : '.'));
  }
}

}  // namespace
}  // namespace zazo::zazod
