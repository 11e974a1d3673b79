/*
 * Checks the simulated rotor from two sides: how its axes move over virtual time, and which counts
 * an A/D conversion hands back. The tests set angles, write relay bits to the latch or hold a
 * manual control, let the clock advance, and compare the result. The expected numbers rest on a
 * rotor that starts at azimuth 180 and elevation 0 and turns 6 degrees a second in azimuth and 3
 * in elevation. A full pot reads 255, at azimuth 360 or elevation 180 by default.
 */
#include "sim/rotor_mechanics.h"

#include <gtest/gtest.h>

#include <vector>

#include "support/virtual_clock.h"

namespace zazo::sim {
namespace {

// The azimuth relays take effect only together with kActive; the elevation relays work without it.
constexpr std::uint8_t kUp = 0x01, kDown = 0x02, kRight = 0x04, kLeft = 0x08, kActive = 0x80;

class MechanicsTest : public ::testing::Test {
 protected:
  MechanicsTest() : rotor(clock) {}
  // One conversion of a channel as the board's latch sequence makes it.
  int Convert(bool azimuth) {
    const std::uint8_t select = azimuth ? 0x40 : 0x00;
    // 0x8F keeps the relay bits and the active line and clears the channel select (0x40) and the
    // strobe bits (0x30), so a conversion made while a motor runs does not stop it.
    const std::uint8_t keep = rotor.latch() & 0x8F;
    rotor.WriteLatch(keep | select);
    // The strobe bits rise and fall while the channel bit stays put. The count is held from this
    // strobe until the next one, which is why the read can come last.
    rotor.WriteLatch(keep | select | 0x30);
    rotor.WriteLatch(keep | select);
    return rotor.ReadAdcData();
  }

  testing::VirtualClock clock;
  RotorMechanics rotor;
};

TEST_F(MechanicsTest, DefaultsAgreeWithTheDefaultCalibration) {
  EXPECT_DOUBLE_EQ(rotor.heading(), 0.0);
  EXPECT_EQ(rotor.count(Axis::kAzimuth), 128);  // 127.5 rounded
  EXPECT_EQ(rotor.count(Axis::kElevation), 0);
  rotor.SetAngle(Axis::kAzimuth, 0);
  // The heading lies half a turn from the angle: the default angle of 180 is heading 0, and both
  // ends of the travel, 0 and 360, are heading 180.
  EXPECT_DOUBLE_EQ(rotor.heading(), 180.0);
  EXPECT_EQ(rotor.count(Axis::kAzimuth), 0);
  rotor.SetAngle(Axis::kAzimuth, 360);
  EXPECT_DOUBLE_EQ(rotor.heading(), 180.0);
  EXPECT_EQ(rotor.count(Axis::kAzimuth), 255);
  rotor.SetAngle(Axis::kElevation, 180);
  EXPECT_EQ(rotor.count(Axis::kElevation), 255);
  rotor.SetAngle(Axis::kElevation, 45);
  EXPECT_EQ(rotor.count(Axis::kElevation), 64);  // 63.75
}

TEST_F(MechanicsTest, RelaysDriveTheMotorsAtTheirSpeeds) {
  struct Case {
    const char* name;
    std::uint8_t latch;
    double az_deg, el_deg;  // after 10 s
  };
  // Ten seconds at 6 degrees a second turn azimuth by 60, from 180 to 240 or 120; at 3 degrees a
  // second elevation gains 30.
  const Case cases[] = {
      {"Right", kRight | kActive, 240, 0},
      {"Left", kLeft | kActive, 120, 0},
      {"RightWithoutActiveLine", kRight, 180, 0},
      {"BothAzimuthRelaysCancel", kRight | kLeft | kActive, 180, 0},
      {"Up", kUp, 180, 30},
      {"DownAtTheStop", kDown, 180, 0},
      {"UpAndRight", kUp | kRight | kActive, 240, 30},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Releasing the relays first keeps the previous case's motors out of this case's start
    // position.
    rotor.WriteLatch(0);
    rotor.SetAngle(Axis::kAzimuth, 180);
    rotor.SetAngle(Axis::kElevation, 0);
    rotor.WriteLatch(c.latch);
    clock.Advance(10000);
    EXPECT_NEAR(rotor.angle(Axis::kAzimuth), c.az_deg, 1e-9);
    EXPECT_NEAR(rotor.angle(Axis::kElevation), c.el_deg, 1e-9);
  }
}

TEST_F(MechanicsTest, EndStopsStallTheMotor) {
  rotor.WriteLatch(kLeft | kActive | kUp);
  // 29 s to the left from 180 leave 180 - 29 * 6 = 6 degrees, one second short of the stop, so the
  // motor still counts as moving.
  clock.Advance(29000);
  EXPECT_TRUE(rotor.moving(Axis::kAzimuth));
  EXPECT_FALSE(rotor.stalled(Axis::kAzimuth));
  clock.Advance(100000);
  EXPECT_DOUBLE_EQ(rotor.angle(Axis::kAzimuth), 0);
  EXPECT_DOUBLE_EQ(rotor.angle(Axis::kElevation), 180);
  EXPECT_TRUE(rotor.stalled(Axis::kAzimuth));
  EXPECT_TRUE(rotor.stalled(Axis::kElevation));
  EXPECT_FALSE(rotor.moving(Axis::kElevation));
  EXPECT_EQ(rotor.count(Axis::kAzimuth), 0);
  EXPECT_EQ(rotor.count(Axis::kElevation), 255);
  // New stops pull in an axis that stands outside them, here from 180 to 90 at once; one second of
  // down then gives 87.
  rotor.SetStops(Axis::kElevation, 0, 90);  // a rotor limited to 90 degrees
  EXPECT_DOUBLE_EQ(rotor.angle(Axis::kElevation), 90);
  rotor.WriteLatch(kDown);
  clock.Advance(1000);
  EXPECT_DOUBLE_EQ(rotor.angle(Axis::kElevation), 87);
}

TEST_F(MechanicsTest, PotEndsReversedAndMiscalibrated) {
  // The arguments are two points of a line, an angle with its count each. With 0 reading 255 and
  // 360 reading 0, 90 degrees give 255 * 0.75 = 191.25.
  rotor.SetPot(Axis::kAzimuth, 0, 255, 360, 0);  // reversed
  rotor.SetAngle(Axis::kAzimuth, 0);
  EXPECT_EQ(rotor.count(Axis::kAzimuth), 255);
  rotor.SetAngle(Axis::kAzimuth, 90);
  EXPECT_EQ(rotor.count(Axis::kAzimuth), 191);     // 191.25
  // Halfway between the points 45 degrees give 12 + 188 / 2 = 106. At 180 the line reaches 12 + 2
  // * 188 = 388, which is cut to 255.
  rotor.SetPot(Axis::kElevation, 0, 12, 90, 200);  // miscalibrated, extrapolating beyond 90
  rotor.SetAngle(Axis::kElevation, 45);
  EXPECT_EQ(rotor.count(Axis::kElevation), 106);
  rotor.SetAngle(Axis::kElevation, 180);
  EXPECT_EQ(rotor.count(Axis::kElevation), 255);  // held to 8 bits
}

TEST_F(MechanicsTest, ManualControlsTrimAndJam) {
  rotor.Turn(Axis::kAzimuth, +1);
  clock.Advance(5000);
  EXPECT_DOUBLE_EQ(rotor.angle(Axis::kAzimuth), 210);
  rotor.WriteLatch(kLeft | kActive);  // against the button: the motor stands
  clock.Advance(5000);
  EXPECT_DOUBLE_EQ(rotor.angle(Axis::kAzimuth), 210);
  // With the button released the left relay, still on, takes over: 5 s bring 210 back to 180.
  rotor.Turn(Axis::kAzimuth, 0);
  clock.Advance(5000);
  EXPECT_DOUBLE_EQ(rotor.angle(Axis::kAzimuth), 180);
  rotor.WriteLatch(0);

  rotor.SetAngle(Axis::kElevation, 180);
  EXPECT_EQ(rotor.count(Axis::kElevation), 255);
  // The trim scales the count and not the angle: 255 * 0.98 = 249.9, rounded to 250.
  rotor.TrimOutput(Axis::kElevation, 0.98);
  EXPECT_EQ(rotor.count(Axis::kElevation), 250);
  EXPECT_DOUBLE_EQ(rotor.output_trim(Axis::kElevation), 0.98);

  rotor.Jam(Axis::kElevation, true);
  rotor.Turn(Axis::kElevation, -1);
  clock.Advance(5000);
  EXPECT_DOUBLE_EQ(rotor.angle(Axis::kElevation), 180);
  EXPECT_TRUE(rotor.stalled(Axis::kElevation));
  // The down button is still held, so freeing the axis is enough to set it going: 5 s at 3 degrees
  // a second give 165.
  rotor.Jam(Axis::kElevation, false);
  clock.Advance(5000);
  EXPECT_DOUBLE_EQ(rotor.angle(Axis::kElevation), 165);
}

TEST_F(MechanicsTest, AdcSamplesTheSelectedChannelAtTheStrobe) {
  rotor.SetAngle(Axis::kAzimuth, 90);    // 63.75
  rotor.SetAngle(Axis::kElevation, 90);  // 127.5
  EXPECT_EQ(Convert(false), 128);
  EXPECT_EQ(Convert(true), 64);
  EXPECT_EQ(rotor.conversions(), 2);
  // The sample is taken at the strobe: a later move does not change it.
  rotor.SetAngle(Axis::kAzimuth, 0);
  EXPECT_EQ(rotor.ReadAdcData(), 64);
}

TEST_F(MechanicsTest, StatusComesUpAfterTheConversionReadsOrNever) {
  rotor.SetConversionReads(3);
  Convert(true);
  std::vector<int> status;
  for (int i = 0; i < 5; ++i) status.push_back(rotor.ReadAdcStatus());
  EXPECT_EQ(status, (std::vector<int>{0, 0, 0, 1, 1}));
  rotor.SetAdcNeverReady(true);
  Convert(true);
  for (int i = 0; i < 2000; ++i) ASSERT_EQ(rotor.ReadAdcStatus(), 0);
  EXPECT_EQ(rotor.ReadAdcData(), 128);  // data still answers
}

TEST_F(MechanicsTest, NoiseIsOneCountAndRepeatsForASeed) {
  rotor.SetAngle(Axis::kElevation, 90);  // 128
  auto samples = [this](std::uint32_t seed) {
    // Setting the noise restarts its sequence from the seed, so equal seeds give equal runs.
    rotor.SetNoise(true, seed);
    std::vector<int> v;
    for (int i = 0; i < 200; ++i) v.push_back(Convert(false));
    return v;
  };
  const std::vector<int> a = samples(7);
  EXPECT_EQ(samples(7), a);
  EXPECT_NE(samples(8), a);
  int seen[3] = {0, 0, 0};
  for (int v : a) {
    // These bounds also guard the index into seen, which has one slot each for 127, 128 and 129.
    ASSERT_GE(v, 127);
    ASSERT_LE(v, 129);
    ++seen[v - 127];
  }
  EXPECT_GT(seen[0], 0);
  EXPECT_GT(seen[1], 0);
  EXPECT_GT(seen[2], 0);
  rotor.SetNoise(false);
  EXPECT_EQ(Convert(false), 128);
}

}  // namespace
}  // namespace zazo::sim
