#include "host/zazod/daemon/heartbeats.h"

#include <gtest/gtest.h>

namespace zazo::zazod {
namespace {

// Rounds of the watchdog with two loops: which answer each round's probe
// (a late loop answers with the round it was given), and whether the next
// round's start finds every loop alive.
TEST(Heartbeats, PingsOnlyWhileEveryLoopAnswersTheCurrentRound) {
  Heartbeats beats(2);
  EXPECT_TRUE(beats.AllAnswered());  // nothing asked yet

  std::uint64_t r = beats.NextRound();
  EXPECT_FALSE(beats.AllAnswered());
  beats.Answer(0, r);
  EXPECT_FALSE(beats.AllAnswered());  // loop 1 has not run its probe
  beats.Answer(1, r);
  EXPECT_TRUE(beats.AllAnswered());

  // Loop 1 hangs: round after round stays unanswered.
  const std::uint64_t hung = beats.NextRound();
  beats.Answer(0, hung);
  EXPECT_FALSE(beats.AllAnswered());
  r = beats.NextRound();
  beats.Answer(0, r);
  EXPECT_FALSE(beats.AllAnswered());
  // It wakes and runs its old probe: still not alive for this round.
  beats.Answer(1, hung);
  EXPECT_FALSE(beats.AllAnswered());
  // The next round's probe answered: alive again.
  r = beats.NextRound();
  beats.Answer(0, r);
  beats.Answer(1, r);
  EXPECT_TRUE(beats.AllAnswered());
  beats.Answer(7, r);  // no such loop: ignored
  EXPECT_TRUE(beats.AllAnswered());
}

}  // namespace
}  // namespace zazo::zazod
