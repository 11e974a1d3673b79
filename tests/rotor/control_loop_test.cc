#include "rotor/control_loop.h"

#include <gtest/gtest.h>

#include <cstdint>

#include "board/control_latch.h"
#include "driver/driver.h"
#include "rotor/position_conversion.h"
#include "support/fake_rotor_board.h"
#include "support/rotor_printing.h"
#include "support/virtual_clock.h"
#include "zazo/zazo.h"

namespace zazo {
namespace {

using testing::FakeRotorBoard;
using testing::VirtualClock;

// Calibrations under which a degree target is its own raw count (direction
// 1), or whose readings run the other way (direction 0).
void IdentityCalibration(Calibration& c, bool az_dir, bool el_dir) {
  c.AzimDegLf = 0;
  c.AzimDegRt = 0;
  c.AzimDecLf = az_dir ? 0 : 360;
  c.AzimDecRt = az_dir ? 360 : 0;
  c.ElevDegDn = 0;
  c.ElevDegUp = 255;
  c.ElevDecDn = el_dir ? 0 : 255;
  c.ElevDecUp = el_dir ? 255 : 0;
}

class LoopTest : public ::testing::Test {
 protected:
  LoopTest() : board(&clock), d(Platform{&board, &clock, &clock, nullptr, nullptr, nullptr}) {}

  // Sets what the A/D will read and runs the loop for `ms`.
  void Run(std::uint8_t az, std::uint8_t el, std::int64_t ms) {
    board.azimuth = az;
    board.elevation = el;
    clock.Advance(ms);
  }
  void Tick(std::uint8_t az, std::uint8_t el) { Run(az, el, kIdleTickMs); }

  // A degree target whose raw count is `raw` under IdentityCalibration.
  std::int16_t AzFor(std::int16_t raw) const {
    return static_cast<std::int16_t>(d.rotor.geometry.azim_dir == 1 ? raw : (360 - raw) % 360);
  }
  std::int16_t ElFor(std::int16_t raw) const {
    return static_cast<std::int16_t>(d.rotor.geometry.elev_dir == 1 ? raw : 255 - raw);
  }

  int PeriodicTimers() const {
    int n = 0;
    for (const auto& t : clock.live_timers()) n += t.kind == TimerKind::kPeriodic ? 1 : 0;
    return n;
  }
  const VirtualClock::Timer* ParkTimer() const { return clock.FindTimer(d.rotor.park_timer); }

  VirtualClock clock;
  FakeRotorBoard board;
  Driver d;
};

TEST_F(LoopTest, EnableDerivesStopsAndStartsTheIdleTick) {
  d.rotor.tracking = 1;
  d.rotor.rotor_status = STALL_AZIM;
  d.board.control_latch = kLatchAzLeft | kLatchAzActive | kLatchElUp;
  board.azimuth = 100;
  board.elevation = 100;
  EnableRotor(d);
  EXPECT_EQ(d.rotor.geometry.elev_deg_span, 180);
  // Read at the enable, with the relays already off: no made-up (0, 0).
  EXPECT_EQ(d.rotor.raw_position.azimuth, 100);
  EXPECT_EQ(d.rotor.raw_position.elevation, 100);
  EXPECT_EQ(d.rotor.position, (RotorPosition{320, 70}));
  EXPECT_EQ(d.rotor.target, (RotorPosition{0, 0}));
  EXPECT_EQ(board.relays(), 0);
  EXPECT_EQ(clock.period_depth(), 1);
  const VirtualClock::Timer* t = clock.FindTimer(d.rotor.tick_timer);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->delay_ms, 1000);
  EXPECT_EQ(t->resolution_ms, 50);
  EXPECT_EQ(t->user, 0u);
  EXPECT_EQ(t->kind, TimerKind::kPeriodic);
  // Left as they were.
  EXPECT_EQ(d.rotor.tracking, 1);
  EXPECT_EQ(d.rotor.rotor_status, STALL_AZIM);
  Tick(100, 100);
  EXPECT_EQ(d.rotor.raw_position.azimuth, 100);
  // Tracking is still 1 from before, so an idle axis reports its target,
  // unless a stall stopped it: the azimuth, stalled, reports its reading.
  EXPECT_EQ(d.rotor.position, (RotorPosition{320, 0}));
  StopTracking(d);
  Tick(100, 100);
  EXPECT_EQ(d.rotor.position, (RotorPosition{320, 70}));
}

struct EnableTargetCase {
  const char* name;
  std::uint8_t az, el;  // where the rotor stands at the enable
  std::int16_t target_az, target_el;
  std::uint8_t started;  // relay bits right after the target, before any tick
};

// A target that comes before the first tick after an enable (a reload, a
// restart after the setup) is decided on where the rotor stands: read at
// the enable, not the (0, 0) the position was once reset to, which started
// both axes the wrong way for a target just below the rotor.
TEST_F(LoopTest, ATargetBeforeTheFirstTickIsDecidedOnTheEnablesReading) {
  const EnableTargetCase cases[] = {
      {"just below on both axes", 197, 59, 190, 50, kLatchAzLeft | kLatchAzActive | kLatchElDown},
      {"just above on both axes", 100, 20, 120, 40, kLatchAzRight | kLatchAzActive | kLatchElUp},
      {"where it stands", 197, 59, 197, 59, 0},
      {"from the bottom", 0, 0, 10, 10, kLatchAzRight | kLatchAzActive | kLatchElUp},
  };
  for (const EnableTargetCase& c : cases) {
    SCOPED_TRACE(c.name);
    IdentityCalibration(d.rotor.calibration, true, true);
    board.azimuth = c.az;
    board.elevation = c.el;
    EnableRotor(d);
    SetRotorTarget(d, 0, c.target_az, c.target_el);
    EXPECT_EQ(board.relays(), c.started);
    // The position reads back as the reading's degrees.
    RotorPosition read;
    RawToDegrees(d, read, RotorPosition{c.az, c.el});
    std::int16_t az = -1, el = -1;
    GetRotorPosition(d, 0, &az, &el);
    EXPECT_EQ((RotorPosition{az, el}), read);
    EXPECT_EQ(el, c.el);
    DisableRotor(d);
  }
}

struct DeadBandCase {
  bool elevation;
  bool dir;
  std::int16_t reading;
  std::int16_t target;
  std::int16_t dead_band;
  std::uint8_t started;  // relay bits expected on afterwards
};

class DeadBand : public LoopTest, public ::testing::WithParamInterface<DeadBandCase> {};

TEST_P(DeadBand, StartsOnlyBeyondTheDeadBand) {
  const DeadBandCase& c = GetParam();
  IdentityCalibration(d.rotor.calibration, c.dir, c.dir);
  (c.elevation ? d.rotor.calibration.ElevDeadBandDec : d.rotor.calibration.AzimDeadBandDec) =
      c.dead_band;
  EnableRotor(d);
  const auto r = static_cast<std::uint8_t>(c.reading);
  Tick(r, r);
  ASSERT_EQ(board.relays(), 0);
  if (c.elevation) {
    SetRotorTarget(d, 0, AzFor(c.reading), ElFor(c.target));
  } else {
    SetRotorTarget(d, 0, AzFor(c.target), ElFor(c.reading));
  }
  EXPECT_EQ(board.relays(), c.started);
  EXPECT_EQ(d.board.control_latch, c.started);
}

constexpr std::uint8_t kRight = kLatchAzRight | kLatchAzActive;
constexpr std::uint8_t kLeft = kLatchAzLeft | kLatchAzActive;

INSTANTIATE_TEST_SUITE_P(
    Table, DeadBand,
    ::testing::Values(
        // Azimuth, direction 1: right raises the reading.
        DeadBandCase{false, true, 100, 103, 3, 0}, DeadBandCase{false, true, 100, 104, 3, kRight},
        DeadBandCase{false, true, 100, 97, 3, 0}, DeadBandCase{false, true, 100, 96, 3, kLeft},
        // Below the dead band no move towards lower readings starts.
        DeadBandCase{false, true, 2, 0, 1, kLeft}, DeadBandCase{false, true, 2, 0, 3, 0},
        // Azimuth, direction 0: right lowers the reading.
        DeadBandCase{false, false, 100, 104, 3, kLeft},
        DeadBandCase{false, false, 100, 96, 3, kRight}, DeadBandCase{false, false, 100, 103, 3, 0},
        // Elevation, both directions.
        DeadBandCase{true, true, 50, 52, 2, 0}, DeadBandCase{true, true, 50, 53, 2, kLatchElUp},
        DeadBandCase{true, true, 50, 47, 2, kLatchElDown},
        DeadBandCase{true, false, 50, 53, 2, kLatchElDown},
        DeadBandCase{true, false, 50, 47, 2, kLatchElUp},
        // A dead band near the 16-bit limit means never, not a wrapped start.
        DeadBandCase{false, true, 100, 300, 32767, 0}, DeadBandCase{true, true, 100, 0, 32767, 0},
        // A negative dead band starts even an exact target in the rising direction.
        DeadBandCase{false, true, 100, 100, -1, kRight}));

TEST_F(LoopTest, StopsAtTheFirstReadingWithinOneCountOrPast) {
  IdentityCalibration(d.rotor.calibration, true, true);
  EnableRotor(d);
  Tick(100, 100);
  SetRotorTarget(d, 0, 110, 90);
  ASSERT_EQ(board.relays(), kRight | kLatchElDown);
  Tick(108, 92);
  EXPECT_EQ(board.relays(), kRight | kLatchElDown);
  Tick(109, 80);  // azimuth within one count; elevation passed its target
  EXPECT_EQ(board.relays(), 0);
  EXPECT_EQ(d.rotor.rotor_status, 0);
}

TEST_F(LoopTest, StopConditionsWithDirectionZero) {
  IdentityCalibration(d.rotor.calibration, false, false);
  EnableRotor(d);
  Tick(100, 100);
  SetRotorTarget(d, 0, AzFor(120), ElFor(80));  // higher reading by Left, lower by Up
  ASSERT_EQ(board.relays(), kLeft | kLatchElUp);
  Tick(118, 82);
  EXPECT_EQ(board.relays(), kLeft | kLatchElUp);
  Tick(119, 81);
  EXPECT_EQ(board.relays(), 0);
}

TEST_F(LoopTest, TargetInsideDeadBandBehindAMovingAxisLeavesTheRelayToTheTick) {
  IdentityCalibration(d.rotor.calibration, true, true);
  EnableRotor(d);
  Tick(100, 0);
  SetRotorTarget(d, 0, 150, 0);
  Tick(120, 0);
  SetRotorTarget(d, 0, 118, 0);  // within the dead band, behind the moving axis
  EXPECT_EQ(board.relays(), kRight);
  Tick(124, 0);
  EXPECT_EQ(board.relays(), 0);
}

TEST_F(LoopTest, StallOnTheNinthTickWithoutATwoCountMove) {
  IdentityCalibration(d.rotor.calibration, true, true);
  EnableRotor(d);
  Tick(100, 100);
  SetRotorTarget(d, 0, 200, 100);
  Tick(100, 100);  // two counts or more from the reference at load (0): movement
  EXPECT_EQ(d.rotor.azim_stall_ref, 100);
  std::uint8_t az = 101;
  for (int i = 0; i < 8; ++i) {
    Tick(az, 100);
    az = az == 100 ? 101 : 100;  // one-count flicker is no movement
  }
  EXPECT_EQ(d.rotor.azim_stall_count, 8);
  Tick(102, 100);  // two counts from the reference: movement
  EXPECT_EQ(d.rotor.azim_stall_count, 0);
  EXPECT_EQ(d.rotor.azim_stall_ref, 102);
  for (int i = 0; i < 8; ++i) Tick(103, 100);
  EXPECT_EQ(board.relays(), kRight);
  EXPECT_EQ(d.rotor.rotor_status, 0);
  Tick(103, 100);
  EXPECT_EQ(d.rotor.rotor_status, STALL_AZIM);
  EXPECT_EQ(board.relays(), 0);
  EXPECT_EQ(d.rotor.azim_stall_count, 0);
  EXPECT_EQ(d.rotor.azim_hold_off, 1);
  EXPECT_EQ(SetRotorTarget(d, 0, 200, 100), STALL_AZIM);
  std::int16_t a = 0, e = 0;
  EXPECT_EQ(GetRotorPosition(d, 0, &a, &e), STALL_AZIM);
}

TEST_F(LoopTest, HoldOffKeepsAStalledAxisOffFor60TicksButNotTheOther) {
  IdentityCalibration(d.rotor.calibration, true, true);
  EnableRotor(d);
  Tick(100, 100);
  SetRotorTarget(d, 0, 200, 100);
  for (int i = 0; i < 10; ++i) Tick(100, 100);  // the first moves off the reference 0
  ASSERT_EQ(d.rotor.rotor_status, STALL_AZIM);
  ASSERT_EQ(d.rotor.azim_hold_off, 1);
  for (int i = 0; i < 59; ++i) Tick(100, 100);
  ASSERT_EQ(d.rotor.azim_hold_off, 60);
  SetRotorTarget(d, 0, 200, 150);
  EXPECT_EQ(board.relays(), kLatchElUp);  // elevation starts, azimuth still held off
  Tick(100, 120);
  ASSERT_EQ(d.rotor.azim_hold_off, 61);
  SetRotorTarget(d, 0, 200, 150);
  EXPECT_EQ(board.relays(), kRight | kLatchElUp);
  Tick(110, 130);  // movement clears the stall bit and the hold-off
  EXPECT_EQ(d.rotor.rotor_status, 0);
  EXPECT_EQ(d.rotor.azim_hold_off, 0);
}

TEST_F(LoopTest, StallCountCarriesOverAStopAtTheTarget) {
  IdentityCalibration(d.rotor.calibration, true, true);
  EnableRotor(d);
  Tick(100, 100);
  SetRotorTarget(d, 0, 105, 100);
  for (int i = 0; i < 4; ++i) Tick(101, 100);
  Tick(104, 100);  // movement resets; reference 104, stops at the target
  EXPECT_EQ(board.relays(), 0);
  SetRotorTarget(d, 0, 100, 100);
  for (int i = 0; i < 3; ++i) Tick(104, 100);
  EXPECT_EQ(d.rotor.azim_stall_count, 3);
  SetRotorTarget(d, 0, 200, 100);
  for (int i = 0; i < 6; ++i) Tick(103, 100);
  EXPECT_EQ(d.rotor.rotor_status, STALL_AZIM);
}

TEST_F(LoopTest, HoldOffWrapsAndThenAllowsARestart) {
  IdentityCalibration(d.rotor.calibration, true, true);
  EnableRotor(d);
  Tick(100, 100);
  d.rotor.rotor_status = STALL_AZIM | STALL_ELEV;
  d.rotor.azim_hold_off = 65535;
  d.rotor.elev_hold_off = 30;
  Tick(100, 100);
  EXPECT_EQ(d.rotor.azim_hold_off, 0);
  EXPECT_EQ(d.rotor.elev_hold_off, 31);
  SetRotorTarget(d, 0, 200, 200);
  EXPECT_EQ(board.relays(), kRight);
  EXPECT_EQ(d.rotor.rotor_status, STALL_AZIM | STALL_ELEV);
}

TEST_F(LoopTest, StopTrackingClearsBothStallsAndTheirCounters) {
  EnableRotor(d);
  d.rotor.rotor_status = STALL_AZIM | STALL_ELEV;
  d.rotor.azim_stall_count = 4;
  d.rotor.azim_hold_off = 17;
  d.rotor.elev_stall_count = 5;
  d.rotor.elev_hold_off = 3;
  EXPECT_EQ(StopTracking(d), 0);
  EXPECT_EQ(d.rotor.rotor_status, 0);
  EXPECT_EQ(d.rotor.azim_stall_count + d.rotor.azim_hold_off, 0);
  EXPECT_EQ(d.rotor.elev_stall_count + d.rotor.elev_hold_off, 0);
}

TEST_F(LoopTest, StopTrackingClearsOnlyTheStalledAxisCounters) {
  EnableRotor(d);
  d.rotor.rotor_status = STALL_ELEV;
  d.rotor.azim_stall_count = 4;
  d.rotor.elev_stall_count = 5;
  StopTracking(d);
  EXPECT_EQ(d.rotor.azim_stall_count, 4);
  EXPECT_EQ(d.rotor.elev_stall_count, 0);
}

TEST_F(LoopTest, TrackingSwitchesTicksAndReportsTargetsOfIdleAxes) {
  EnableRotor(d);
  Tick(100, 100);  // (320, 70)
  const std::uint16_t idle = d.rotor.tick_timer;
  EXPECT_EQ(StartTracking(d), 0);
  EXPECT_EQ(clock.FindTimer(idle), nullptr);
  const VirtualClock::Timer* t = clock.FindTimer(d.rotor.tick_timer);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->delay_ms, 250);
  EXPECT_EQ(PeriodicTimers(), 1);
  EXPECT_EQ(d.rotor.target, (RotorPosition{320, 70}));
  SetRotorTarget(d, 0, 270, 71);  // azimuth moves; 71 degrees lies within the dead band
  EXPECT_EQ(board.relays(), kLeft);
  Run(90, 101, 250);
  std::int16_t az = 0, el = 0;
  GetRotorPosition(d, 0, &az, &el);
  EXPECT_EQ(az, 306);  // measured, still moving
  EXPECT_EQ(el, 71);   // the target of an idle axis
  Run(64, 101, 250);   // stops here, still reporting the measured degrees
  GetRotorPosition(d, 0, &az, &el);
  EXPECT_EQ(az, 269);
  Run(64, 101, 250);
  GetRotorPosition(d, 0, &az, &el);
  EXPECT_EQ(az, 270);
  EXPECT_EQ(el, 71);
  StopTracking(d);
  Tick(64, 101);
  GetRotorPosition(d, 0, &az, &el);
  EXPECT_EQ(az, 269);  // measured again once tracking stops
  EXPECT_EQ(el, 71);
}

TEST_F(LoopTest, StartTrackingKeepsTheRawTargetOfAMovingAxis) {
  EnableRotor(d);
  Tick(100, 0);
  SetRotorTarget(d, 0, 0, 0);  // raw 128
  ASSERT_EQ(board.relays(), kRight);
  StartTracking(d);
  EXPECT_EQ(d.rotor.target, (RotorPosition{320, 0}));
  EXPECT_EQ(d.rotor.raw_target.azimuth, 128);
  Run(120, 0, 250);
  EXPECT_EQ(board.relays(), kRight);
  Run(127, 0, 250);
  EXPECT_EQ(board.relays(), 0);
  // Started again from Tracking: a second start copies the position again.
  EXPECT_EQ(StartTracking(d), 0);
  EXPECT_EQ(d.rotor.target, d.rotor.position);
}

TEST_F(LoopTest, ParksAtTheParkPositionAfterParkTime) {
  EnableRotor(d);
  Tick(128, 0);
  StartTracking(d);
  StopTracking(d);
  const VirtualClock::Timer* park = ParkTimer();
  ASSERT_NE(park, nullptr);
  EXPECT_EQ(park->delay_ms, 30000);
  EXPECT_EQ(park->kind, TimerKind::kOneShot);
  EXPECT_EQ(park->user, 1u);
  EXPECT_EQ(park->resolution_ms, 50);
  EXPECT_EQ(PeriodicTimers(), 1);
  EXPECT_EQ(clock.FindTimer(d.rotor.tick_timer)->delay_ms, 1000);
  Run(128, 0, 29999);
  EXPECT_EQ(board.relays(), 0);
  Run(128, 0, 1);
  EXPECT_EQ(d.rotor.target, (RotorPosition{270, 0}));
  EXPECT_EQ(board.relays(), kLeft);
  EXPECT_EQ(d.rotor.park_timer, 0);
  EXPECT_EQ(clock.live_timers().size(), 1u);
}

// A target the host sets after tracking stopped is its latest word: the
// park armed by the stop does not turn the rotor away from it. With no
// target after the stop, the park comes as before.
TEST_F(LoopTest, AHostTargetAfterAStopIsNotUndoneByThePendingPark) {
  struct Case {
    const char* name;
    bool target_after_stop;
    RotorPosition target_at_30s;
  } cases[] = {
      {"target after the stop", true, {200, 30}},
      {"no target after the stop", false, {270, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Driver fresh(Platform{&board, &clock, &clock, nullptr, nullptr, nullptr});
    IdentityCalibration(fresh.rotor.calibration, true, true);
    EnableRotor(fresh);
    board.azimuth = 100;
    board.elevation = 10;
    clock.Advance(kIdleTickMs);
    SetHostTarget(fresh, 150, 20);  // a one-shot before: the stop still parks
    StartTracking(fresh);
    StopTracking(fresh);
    ASSERT_NE(fresh.rotor.park_timer, 0);
    clock.Advance(5000);
    if (c.target_after_stop) {
      EXPECT_EQ(SetHostTarget(fresh, 200, 30), 0);
      EXPECT_EQ(fresh.rotor.park_timer, 0);
    }
    clock.Advance(30000);
    EXPECT_EQ(fresh.rotor.target, c.target_at_30s);
    EXPECT_EQ(fresh.rotor.park_timer, 0);
    DisableRotor(fresh);
  }
}

TEST_F(LoopTest, ParkTimeAbove65IsLoweredInMemory) {
  d.rotor.calibration.ParkTime = 100;
  EnableRotor(d);
  StopTracking(d);
  EXPECT_EQ(d.rotor.calibration.ParkTime, 65);
  EXPECT_EQ(ParkTimer()->delay_ms, 65000);
}

TEST_F(LoopTest, ParkTimeOfZeroOrBelowParksAtOnce) {
  for (std::int16_t park_time : {0, -1, -32768}) {
    SCOPED_TRACE(park_time);
    d.rotor.calibration.ParkTime = park_time;
    EnableRotor(d);
    Tick(128, 0);
    StopTracking(d);
    ASSERT_NE(ParkTimer(), nullptr);
    EXPECT_EQ(ParkTimer()->delay_ms, 50);
    EXPECT_EQ(d.rotor.calibration.ParkTime, park_time);  // the setting itself is kept
    Run(128, 0, 50);
    EXPECT_EQ(d.rotor.park_timer, 0);
    EXPECT_EQ(d.rotor.target, (RotorPosition{270, 0}));
    EXPECT_EQ(board.relays(), kLeft);
    DisableRotor(d);
  }
}

TEST_F(LoopTest, SecondStopTrackingKeepsTheOnePendingPark) {
  EnableRotor(d);
  Tick(128, 0);
  StopTracking(d);
  const std::uint16_t first = d.rotor.park_timer;
  Run(128, 0, 10000);
  d.rotor.calibration.ParkAzim = 90;
  StopTracking(d);
  EXPECT_EQ(d.rotor.park_timer, first);
  EXPECT_EQ(clock.live_timers().size(), 2u);  // the idle tick and the one park
  Run(128, 0, 20000);                         // the first park expires on time
  EXPECT_EQ(d.rotor.park_timer, 0);
  EXPECT_EQ(d.rotor.target, (RotorPosition{90, 0}));
  EXPECT_EQ(clock.live_timers().size(), 1u);
  const int callbacks = clock.callbacks_run();
  Run(128, 0, 60000);
  EXPECT_EQ(clock.callbacks_run() - callbacks, 60);  // idle ticks only: no second park
}

TEST_F(LoopTest, StartTrackingAndDisableCancelAPendingPark) {
  EnableRotor(d);
  StopTracking(d);
  const std::uint16_t park = d.rotor.park_timer;
  StartTracking(d);
  EXPECT_EQ(d.rotor.park_timer, 0);
  EXPECT_EQ(clock.FindTimer(park), nullptr);
  StopTracking(d);
  ASSERT_NE(d.rotor.park_timer, 0);
  DisableRotor(d);
  EXPECT_EQ(d.rotor.park_timer, 0);
  EXPECT_EQ(d.rotor.tick_timer, 0);
  EXPECT_TRUE(clock.live_timers().empty());
  EXPECT_EQ(clock.period_depth(), 0);
  EXPECT_EQ(board.relays(), 0);
}

TEST_F(LoopTest, SecondEnableLeaksNoTimerAndBalancesTheResolution) {
  EnableRotor(d);
  StartTracking(d);
  EnableRotor(d);
  EXPECT_EQ(PeriodicTimers(), 1);
  EXPECT_EQ(clock.FindTimer(d.rotor.tick_timer)->delay_ms, 1000);
  EXPECT_EQ(clock.period_depth(), 1);
  DisableRotor(d);
  DisableRotor(d);  // a second disable releases nothing more
  EXPECT_TRUE(clock.live_timers().empty());
  EXPECT_EQ(clock.period_depth(), 0);
}

TEST_F(LoopTest, RefusedTickTimerLeavesNoRelayOn) {
  EnableRotor(d);
  Tick(100, 100);
  SetRotorTarget(d, 0, 270, 10);
  ASSERT_EQ(board.relays(), kLeft | kLatchElDown);
  clock.set_refuse_timers(true);
  StartTracking(d);  // the tracking tick is refused: nothing would stop the relays
  EXPECT_EQ(d.rotor.tick_timer, 0);
  EXPECT_EQ(board.relays(), 0);
  SetRotorTarget(d, 0, 270, 10);
  EXPECT_EQ(board.relays(), 0);
  EXPECT_EQ(d.rotor.target, (RotorPosition{270, 10}));  // the target is still taken
  clock.set_refuse_timers(false);
  StopTracking(d);  // a tick again: targets drive the rotor once more
  SetRotorTarget(d, 0, 270, 10);
  EXPECT_EQ(board.relays(), kLeft | kLatchElDown);
}

TEST_F(LoopTest, RefusedTickAtEnableStartsNothing) {
  clock.set_refuse_timers(true);
  EnableRotor(d);
  EXPECT_EQ(d.rotor.tick_timer, 0);
  EXPECT_EQ(clock.period_depth(), 1);
  SetRotorTarget(d, 0, 270, 45);
  EXPECT_EQ(board.relays(), 0);
  DisableRotor(d);
  EXPECT_EQ(clock.period_depth(), 0);
}

TEST_F(LoopTest, RefusedParkTimerDoesNotPark) {
  EnableRotor(d);
  clock.set_refuse_timers(true);
  StopTracking(d);
  EXPECT_EQ(d.rotor.park_timer, 0);
  EXPECT_EQ(d.rotor.tick_timer, 0);
  EXPECT_TRUE(clock.live_timers().empty());
}

TEST_F(LoopTest, ZeroSpanAxisIsNeverDriven) {
  struct Case {
    const char* name;
    void (*calibrate)(Calibration&);
    std::uint8_t want;
  };
  const Case cases[] = {
      {"EqualAzimuthReadings", [](Calibration& c) { c.AzimDecRt = c.AzimDecLf; }, kLatchElUp},
      {"EqualElevationReadings", [](Calibration& c) { c.ElevDecUp = c.ElevDecDn; }, kRight},
      {"EqualElevationDegrees", [](Calibration& c) { c.ElevDegUp = c.ElevDegDn; }, kRight},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    d.rotor.calibration = Calibration{};
    c.calibrate(d.rotor.calibration);
    EnableRotor(d);
    Tick(10, 10);
    SetRotorTarget(d, 0, 0, 90);
    EXPECT_EQ(board.relays(), c.want);
    Tick(10, 10);  // a defined position, without a division by zero
    std::int16_t az = -1, el = -1;
    GetRotorPosition(d, 0, &az, &el);
    EXPECT_GE(az, 0);
    EXPECT_LE(az, 359);
    DisableRotor(d);
  }
}

TEST_F(LoopTest, OperationsBeforeTheFirstEnable) {
  EXPECT_EQ(SetRotorTarget(d, 0, 270, 45), 0);
  EXPECT_EQ(d.rotor.target, (RotorPosition{270, 45}));
  EXPECT_EQ(d.rotor.raw_target, (RotorPosition{64, 0}));  // no elevation degree span yet
  EXPECT_EQ(StartTracking(d), 0);
  EXPECT_EQ(d.rotor.tracking, 1);
  EXPECT_EQ(StopTracking(d), 0);
  EXPECT_EQ(d.rotor.tracking, 0);
  std::int16_t az = -1, el = -1;
  EXPECT_EQ(GetRotorPosition(d, 0, &az, &el), 0);
  EXPECT_EQ(az, 0);
  EXPECT_EQ(el, 0);
  EXPECT_TRUE(clock.live_timers().empty());
  EXPECT_EQ(clock.period_depth(), 0);
  EXPECT_EQ(board.relays(), 0);
  // A tick delivered anyway (ZLMTICK called directly) converts without a divisor.
  board.elevation = 200;
  ZlmTick(d, 0, 0, 0, 0, 0);
  EXPECT_EQ(d.rotor.position.elevation, 0);
  EnableRotor(d);  // and the first enable then runs normally
  EXPECT_EQ(PeriodicTimers(), 1);
  EXPECT_EQ(clock.period_depth(), 1);
}

TEST_F(LoopTest, EveryLatchWriteIsMadeUnderTheGate) {
  EnableRotor(d);
  Tick(100, 100);
  SetRotorTarget(d, 0, 270, 10);
  StartTracking(d);
  Run(80, 50, 1000);
  StopTracking(d);
  Run(80, 50, 31000);
  DisableRotor(d);
  EXPECT_GT(board.latch_writes, 30);
  EXPECT_EQ(board.unguarded_writes, 0);
  EXPECT_EQ(clock.gate_depth(), 0);
}

TEST_F(LoopTest, StatusCarriesOnlyTheStallBits) {
  IdentityCalibration(d.rotor.calibration, true, true);
  EnableRotor(d);
  Tick(100, 100);
  EXPECT_EQ(SetRotorTarget(d, 0, 200, 200), 0);
  for (int i = 0; i < 10; ++i) Tick(100, 100);
  EXPECT_EQ(SetRotorTarget(d, 0, 200, 200), STALL_AZIM | STALL_ELEV);
  std::int16_t az, el;
  EXPECT_EQ(GetRotorPosition(d, 0, &az, &el), 0x3000);
  EXPECT_EQ(GetRotorPosition(d, 0, nullptr, nullptr), 0x3000);
}

}  // namespace
}  // namespace zazo

namespace zazo {
namespace {

// A platform that cannot give the timer resolution: nothing is released
// that was never obtained.
class NoResolutionClock : public testing::VirtualClock {
 public:
  std::uint16_t TimeBeginPeriod(std::uint16_t) override { return 97; }  // TIMERR_NOCANDO
};

TEST(ControlLoopResolution, ARefusedResolutionIsNotReleased) {
  NoResolutionClock clock;
  testing::FakeRotorBoard board;
  Driver d(Platform{&board, &clock, &clock, nullptr, nullptr, nullptr});
  EnableRotor(d);
  EXPECT_NE(d.rotor.tick_timer, 0);  // the loop runs all the same
  DisableRotor(d);
  EXPECT_EQ(clock.period_depth(), 0);
}

}  // namespace
}  // namespace zazo
