/*
 * Checks that a manually advanced clock fires timer callbacks at the right simulated times while
 * its interrupt gate is held. Tests register a Recorder with the clock, call Advance, then compare
 * what the callbacks logged. The Recorder keeps a reference to the clock, so the clock must
 * outlive it.
 */
#include "support/virtual_clock.h"

#include <gtest/gtest.h>

#include <vector>

namespace zazo::testing {
namespace {

struct Recorder : TimerCallback {
  explicit Recorder(VirtualClock& c) : clock(c) {}
  void OnTimer(std::uint16_t id, std::uint16_t, std::uint32_t user, std::uint32_t,
               std::uint32_t) override {
    fired.push_back({clock.now_ms(), user});
    // Sticky: one callback at depth zero leaves this false for good.
    gate_held &= clock.gate_depth() > 0;
    if (kill_self) clock.TimeKillEvent(id);
  }
  VirtualClock& clock;
  std::vector<std::pair<std::int64_t, std::uint32_t>> fired;
  bool gate_held = true;
  bool kill_self = false;
};

TEST(VirtualClock, TheGateKnowsWhetherItIsHeld) {
  VirtualClock clock;
  EXPECT_FALSE(clock.HeldByCaller());
  clock.Disable();
  EXPECT_TRUE(clock.HeldByCaller());
  clock.Enable();
  EXPECT_FALSE(clock.HeldByCaller());
  EXPECT_DEBUG_DEATH(clock.AssertHeld(), "interrupt gate not held");
}

TEST(VirtualClock, PeriodicAndOneShotFireInTimeOrderUnderTheGate) {
  VirtualClock clock;
  Recorder r(clock);
  clock.TimeSetEvent(250, 50, &r, 0, TimerKind::kPeriodic);
  clock.TimeSetEvent(600, 50, &r, 1, TimerKind::kOneShot);
  clock.Advance(1000);
  using P = std::pair<std::int64_t, std::uint32_t>;
  // The 1000 entry shows that a timer due exactly at the end of the advance still fires.
  EXPECT_EQ(r.fired, (std::vector<P>{{250, 0}, {500, 0}, {600, 1}, {750, 0}, {1000, 0}}));
  EXPECT_TRUE(r.gate_held);
  EXPECT_EQ(clock.gate_depth(), 0);
  // The one-shot is gone after firing; the periodic timer remains.
  EXPECT_EQ(clock.live_timers().size(), 1u);
}

TEST(VirtualClock, KillFromInsideACallbackAndRefusal) {
  VirtualClock clock;
  Recorder r(clock);
  r.kill_self = true;
  clock.TimeSetEvent(100, 50, &r, 7, TimerKind::kPeriodic);
  clock.Advance(1000);
  // Without the kill, 1000 ms would fit ten 100 ms periods.
  EXPECT_EQ(r.fired.size(), 1u);
  clock.set_refuse_timers(true);
  EXPECT_EQ(clock.TimeSetEvent(100, 50, &r, 0, TimerKind::kPeriodic), 0);
}

}  // namespace
}  // namespace zazo::testing
