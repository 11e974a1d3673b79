// The control loop closed over the simulated board, in virtual time.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "driver/driver.h"
#include "library/driver_proc.h"
#include "rotor/control_loop.h"
#include "rotor/rotor_message.h"
#include "sim/simulated_board.h"
#include "support/rotor_printing.h"
#include "support/virtual_clock.h"
#include "zazo/zazo.h"

namespace zazo {
namespace {

using sim::Axis;

class ClosedLoop : public ::testing::Test {
 protected:
  ClosedLoop() : board(clock), d(Platform{&board, &clock, &clock, nullptr, nullptr, nullptr}) {}

  std::uint16_t Send(std::uint16_t message, std::intptr_t p1 = 0, std::intptr_t p2 = 0) {
    return RotorMessage(d, 0, message, p1, p2);
  }
  RotorPosition Position() {
    RotorPosition p;
    Send(ROTOR_GET_POSITION, reinterpret_cast<std::intptr_t>(&p.azimuth),
         reinterpret_cast<std::intptr_t>(&p.elevation));
    return p;
  }
  std::uint8_t Relays() { return board.rotor().latch() & 0x8F; }
  int AzError() const { return d.rotor.raw_position.azimuth - d.rotor.raw_target.azimuth; }
  int ElError() const { return d.rotor.raw_position.elevation - d.rotor.raw_target.elevation; }
  // The raw readings lie within the dead bands of the raw target.
  void ExpectWithinDeadBands() {
    EXPECT_LE(std::abs(AzError()), d.rotor.calibration.AzimDeadBandDec) << AzError();
    EXPECT_LE(std::abs(ElError()), d.rotor.calibration.ElevDeadBandDec) << ElError();
  }
  static double AngleBetween(double a, double b) {
    const double diff = std::fmod(std::fabs(a - b), 360.0);
    return diff > 180 ? 360 - diff : diff;
  }

  testing::VirtualClock clock;
  sim::SimulatedBoard board;
  Driver d;
};

TEST_F(ClosedLoop, ReachesATargetAndSwitchesBothRelaysOff) {
  EnableRotor(d);
  EXPECT_EQ(Send(ROTOR_SET_TARGET, 270, 45), 0);
  EXPECT_NE(Relays(), 0);
  clock.Advance(30000);
  ExpectWithinDeadBands();
  EXPECT_EQ(Relays(), 0);
  EXPECT_FALSE(board.rotor().moving(Axis::kAzimuth));
  EXPECT_FALSE(board.rotor().moving(Axis::kElevation));
  // Three azimuth counts and two elevation counts, in degrees, plus a count.
  EXPECT_LE(AngleBetween(board.rotor().heading(), 270), 4 * 360.0 / 255);
  EXPECT_NEAR(board.rotor().angle(Axis::kElevation), 45, 3 * 180.0 / 255);
  const RotorPosition p = Position();
  EXPECT_LE(AngleBetween(p.azimuth, 270), 4 * 360.0 / 255);
  EXPECT_NEAR(p.elevation, 45, 3 * 180.0 / 255);
  EXPECT_EQ(Send(ROTOR_GET_POSITION, 0, 0), 0);  // no stall on the way
}

TEST_F(ClosedLoop, DriverEnableAndDisableRunTheLoop) {
  ASSERT_EQ(DriverProc(d, 1, 1, DRV_ENABLE, 0, 0), 1);
  ASSERT_EQ(DriverProc(d, 1, 1, DRV_ENABLE, 0, 0), 1);  // twice, without a disable
  EXPECT_EQ(clock.live_timers().size(), 1u);
  EXPECT_EQ(clock.period_depth(), 1);
  Send(ROTOR_SET_TARGET, 90, 30);
  clock.Advance(60000);
  ExpectWithinDeadBands();
  EXPECT_LE(AngleBetween(Position().azimuth, 90), 3);
  Send(ROTOR_SET_TARGET, 0, 0);
  clock.Advance(2000);
  EXPECT_NE(Relays(), 0);
  ASSERT_EQ(DriverProc(d, 1, 1, DRV_DISABLE, 0, 0), 1);
  EXPECT_EQ(Relays(), 0);
  EXPECT_TRUE(clock.live_timers().empty());
  EXPECT_EQ(clock.period_depth(), 0);
}

TEST_F(ClosedLoop, UnreachableElevationEndsInAStall) {
  EnableRotor(d);
  Send(ROTOR_SET_TARGET, 0, 200);  // raw 283: beyond the pot and the stop
  clock.Advance(60000);            // the stop at 180 degrees is reached
  EXPECT_TRUE(board.rotor().stalled(Axis::kElevation));
  EXPECT_EQ(Send(ROTOR_GET_POSITION, 0, 0) & STALL_ELEV, 0);
  clock.Advance(10000);
  EXPECT_EQ(Send(ROTOR_GET_POSITION, 0, 0), STALL_ELEV);
  EXPECT_EQ(Relays() & 0x03, 0);
  EXPECT_FALSE(board.rotor().stalled(Axis::kElevation));
  EXPECT_DOUBLE_EQ(board.rotor().angle(Axis::kElevation), 180);
  EXPECT_EQ(Position().elevation, 180);
}

TEST_F(ClosedLoop, AJammedAzimuthStallsAndRestartsAfterTheHoldOff) {
  EnableRotor(d);
  board.rotor().Jam(Axis::kAzimuth, true);
  Send(ROTOR_SET_TARGET, 90, 0);
  clock.Advance(9000);  // the first tick moves off the reference 0; eight still
  EXPECT_EQ(Send(ROTOR_GET_POSITION, 0, 0), 0);
  clock.Advance(1000);
  EXPECT_EQ(Send(ROTOR_GET_POSITION, 0, 0), STALL_AZIM);
  EXPECT_EQ(Relays(), 0);
  board.rotor().Jam(Axis::kAzimuth, false);
  Send(ROTOR_SET_TARGET, 90, 0);
  EXPECT_EQ(Relays(), 0);  // held off
  clock.Advance(60000);
  Send(ROTOR_SET_TARGET, 90, 0);
  EXPECT_NE(Relays(), 0);
  clock.Advance(40000);
  EXPECT_EQ(Send(ROTOR_GET_POSITION, 0, 0), 0);  // movement cleared the stall
  ExpectWithinDeadBands();
}

// While tracking, an axis at rest reports its target; one that a stall
// stopped short of it reports where it is, until it moves again.
TEST_F(ClosedLoop, AJammedAxisReportsWhereItIsWhileTracking) {
  EnableRotor(d);
  Send(ROTOR_SET_TARGET, 330, 10);
  clock.Advance(60000);
  ASSERT_LE(AngleBetween(Position().azimuth, 330), 4 * 360.0 / 255);
  board.rotor().Jam(Axis::kAzimuth, true);
  Send(ROTOR_START_TRACKING);
  // A tracker re-sends its target every second.
  std::uint16_t status = 0;
  for (int second = 0; second < 14; ++second) {
    status = Send(ROTOR_SET_TARGET, 250, 30);
    clock.Advance(1000);
  }
  EXPECT_EQ(status, STALL_AZIM);
  EXPECT_EQ(Relays(), 0);
  RotorPosition p = Position();
  EXPECT_LE(AngleBetween(p.azimuth, 330), 4 * 360.0 / 255) << p.azimuth;
  EXPECT_EQ(p.elevation, 30);  // reached its target: reports the target
  // Released, and past the hold-off (60 tracking ticks), it moves again,
  // and once at rest at its target it reports the target.
  board.rotor().Jam(Axis::kAzimuth, false);
  clock.Advance(15000);
  for (int second = 0; second < 30; ++second) {
    Send(ROTOR_SET_TARGET, 250, 30);
    clock.Advance(1000);
  }
  EXPECT_EQ(Send(ROTOR_GET_POSITION, 0, 0), 0);
  EXPECT_EQ(Position(), (RotorPosition{250, 30}));
}

TEST_F(ClosedLoop, ParksAfterTrackingStops) {
  EnableRotor(d);
  Send(ROTOR_START_TRACKING);
  // A pass: targets every second while tracking.
  for (int az = 20; az <= 120; az += 5) {
    Send(ROTOR_SET_TARGET, az, 30 + az / 10);
    clock.Advance(1000);
  }
  clock.Advance(20000);
  ExpectWithinDeadBands();
  Send(ROTOR_STOP_TRACKING);
  EXPECT_EQ(Relays(), 0);
  clock.Advance(29999);
  EXPECT_EQ(Relays(), 0);  // nothing moves before ParkTime
  EXPECT_NE(d.rotor.park_timer, 0);
  clock.Advance(1);
  EXPECT_EQ(d.rotor.target, (RotorPosition{270, 0}));
  clock.Advance(60000);
  ExpectWithinDeadBands();
  EXPECT_EQ(Relays(), 0);
  EXPECT_LE(AngleBetween(board.rotor().heading(), 270), 4 * 360.0 / 255);
  EXPECT_NEAR(board.rotor().angle(Axis::kElevation), 0, 3 * 180.0 / 255);
  EXPECT_EQ(clock.live_timers().size(), 1u);
}

TEST_F(ClosedLoop, ReversedPotsConvergeWithTheMatchingCalibration) {
  board.rotor().SetPot(Axis::kAzimuth, 0, 255, 360, 0);
  board.rotor().SetPot(Axis::kElevation, 0, 255, 180, 0);
  d.rotor.calibration.AzimDecLf = 255;
  d.rotor.calibration.AzimDecRt = 0;
  d.rotor.calibration.ElevDecDn = 255;
  d.rotor.calibration.ElevDecUp = 0;
  EnableRotor(d);
  EXPECT_EQ(d.rotor.geometry.azim_dir, 0);
  EXPECT_EQ(d.rotor.geometry.elev_dir, 0);
  clock.Advance(1000);
  EXPECT_LE(AngleBetween(Position().azimuth, 0), 2);  // true position reported
  Send(ROTOR_SET_TARGET, 270, 45);
  clock.Advance(30000);
  ExpectWithinDeadBands();
  EXPECT_EQ(Relays(), 0);
  EXPECT_LE(AngleBetween(board.rotor().heading(), 270), 4 * 360.0 / 255);
  EXPECT_NEAR(board.rotor().angle(Axis::kElevation), 45, 3 * 180.0 / 255);
  Send(ROTOR_SET_TARGET, 100, 10);
  clock.Advance(60000);
  ExpectWithinDeadBands();
  EXPECT_LE(AngleBetween(board.rotor().heading(), 100), 4 * 360.0 / 255);
}

TEST_F(ClosedLoop, NoisyPotsStillConvergeWithoutAFalseStall) {
  board.rotor().SetNoise(true, 12345);
  EnableRotor(d);
  Send(ROTOR_SET_TARGET, 200, 60);
  clock.Advance(60000);
  EXPECT_EQ(Send(ROTOR_GET_POSITION, 0, 0), 0);
  EXPECT_EQ(Relays(), 0);
  EXPECT_LE(std::abs(AzError()), d.rotor.calibration.AzimDeadBandDec + 1);
  EXPECT_LE(std::abs(ElError()), d.rotor.calibration.ElevDeadBandDec + 1);
}

TEST_F(ClosedLoop, AnAdcThatNeverCompletesStillTicksOnTime) {
  board.rotor().SetAdcNeverReady(true);
  EnableRotor(d);
  Send(ROTOR_SET_TARGET, 270, 45);
  clock.Advance(30000);
  EXPECT_EQ(clock.callbacks_run(), 30);
  ExpectWithinDeadBands();  // the data is used all the same
  EXPECT_EQ(Relays(), 0);
}

}  // namespace
}  // namespace zazo
