#include "host/zazod/driver/rotor_end_stops.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "host/zazod/driver/rotor_config.h"
#include "rotor/position_conversion.h"
#include "support/memory_profile_store.h"

namespace zazo::zazod {
namespace {

struct Case {
  std::string ini;  // the calibration keys of [ZLM Setup]
  RotorEndStops ends;
  RotorPosition low_reading;   // Left and Down
  RotorPosition high_reading;  // Right and Up
};

TEST(RotorEndStopsTest, EachEndIsTheDegreesTheDriverReportsThere) {
  const Case cases[] = {
      {"", {180, 179, 0, 180}, {0, 0}, {255, 255}},
      // A calibrated rotor, then the same with the azimuth pot reversed and
      // the elevation pot reversed.
      {"AzimDecLf=20\nAzimDecRt=230\nAzimDegLf=180\nAzimDegRt=179\nElevDecDn=12\nElevDecUp=200\n"
       "ElevDegUp=90\n",
       {180, 179, 0, 90},
       {20, 12},
       {230, 200}},
      {"AzimDecLf=230\nAzimDecRt=20\nAzimDegLf=180\nAzimDegRt=179\nElevDecDn=200\nElevDecUp=12\n"
       "ElevDegUp=90\n",
       {180, 179, 0, 90},
       {230, 200},
       {20, 12}},
      // Skews move what is reported, so they move the ends too.
      {"AzimSkew=5\nElevSkew=-2\n", {185, 184, -2, 178}, {0, 0}, {255, 255}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ini);
    zazo::testing::MemoryProfileStore profile;
    profile.LoadIniText("[ZLM Setup]\n" + c.ini);
    const RotorEndStops ends = ReadRotorEndStops(profile);
    EXPECT_EQ(ends.azimuth_left, c.ends.azimuth_left);
    EXPECT_EQ(ends.azimuth_right, c.ends.azimuth_right);
    EXPECT_EQ(ends.elevation_down, c.ends.elevation_down);
    EXPECT_EQ(ends.elevation_up, c.ends.elevation_up);
    // Driven there, the driver's own conversion lands within a count of
    // each end's reading, so a turn runs the whole calibrated travel.
    const Calibration cal = ReadCalibrationPoints(profile);
    const RotorGeometry g = DeriveGeometry(cal);
    const RotorPosition low = DegreesToRaw(cal, g, {ends.azimuth_left, ends.elevation_down});
    const RotorPosition high = DegreesToRaw(cal, g, {ends.azimuth_right, ends.elevation_up});
    EXPECT_LE(std::abs(low.azimuth - c.low_reading.azimuth), 1);
    EXPECT_LE(std::abs(low.elevation - c.low_reading.elevation), 1);
    EXPECT_LE(std::abs(high.azimuth - c.high_reading.azimuth), 1);
    EXPECT_LE(std::abs(high.elevation - c.high_reading.elevation), 1);
  }
}

TEST(RotorEndStopsTest, FollowTheCalibrationWithTheRanges) {
  zazo::testing::MemoryProfileStore profile;
  RotorConfig c = ReadRotorConfig(profile);
  EXPECT_EQ(c.end_stops.elevation_up, 180);
  profile.LoadIniText("[ZLM Setup]\nElevDegUp=90\n");
  RefreshRotorLimits(profile, c);
  EXPECT_EQ(c.end_stops.elevation_up, 90);
}

}  // namespace
}  // namespace zazo::zazod
