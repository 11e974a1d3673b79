/*
 * Checks how a RotorConfig is filled from the [ZLM Setup] section of an in-memory profile.
 * ReadRotorConfig builds the whole config, with defaults for absent keys. Two narrower refreshes
 * then update an existing config in place, one for the park settings and one for the ranges, and
 * each must leave the other's fields alone.
 */
#include "host/zazod/driver/rotor_config.h"

#include <gtest/gtest.h>

#include "support/memory_profile_store.h"

namespace zazo::zazod {
namespace {

TEST(ReadRotorConfigTest, DefaultsWithoutAFile) {
  zazo::testing::MemoryProfileStore profile;
  RotorConfig c = ReadRotorConfig(profile);
  EXPECT_EQ(c.park_azim, 270);
  EXPECT_EQ(c.park_elev, 0);
  EXPECT_EQ(c.park_time, 30);
  EXPECT_EQ(c.min_el, 0.0);
  EXPECT_EQ(c.max_el, 180.0);
  EXPECT_EQ(c.min_az, -180.0);
  EXPECT_EQ(c.max_az, 450.0);
}

TEST(ReadRotorConfigTest, ReadsParkAndElevationSpanFromTheMainSection) {
  zazo::testing::MemoryProfileStore profile;
  profile.LoadIniText(
      "[ZLM Setup]\nParkAzim=-90\nParkElev=10\nParkTime=100\nElevDegDn=90\nElevDegUp=-5\n");
  RotorConfig c = ReadRotorConfig(profile);
  EXPECT_EQ(c.park_azim, -90);
  EXPECT_EQ(c.park_elev, 10);
  EXPECT_EQ(c.park_time, 65);  // the driver parks after 65 s at most
  EXPECT_EQ(c.min_el, -5.0);   // a reversed elevation pot still gives a range
  EXPECT_EQ(c.max_el, 90.0);
}

TEST(ReadRotorConfigTest, RefreshReadsTheParkSettingsAgainAndKeepsTheRanges) {
  zazo::testing::MemoryProfileStore profile;
  RotorConfig c = ReadRotorConfig(profile);
  // A value the profile would not give: had the refresh read the ranges again, min_el would fall
  // back to 0, and ElevDegUp=90 below would bring max_el down from 180 to 90.
  c.min_el = 5;
  profile.LoadIniText("[ZLM Setup]\nParkAzim=180\nParkElev=45\nParkTime=7\nElevDegUp=90\n");
  RefreshParkSettings(profile, c);
  EXPECT_EQ(c.park_azim, 180);
  EXPECT_EQ(c.park_elev, 45);
  EXPECT_EQ(c.park_time, 7);
  EXPECT_EQ(c.min_el, 5.0);
  EXPECT_EQ(c.max_el, 180.0);
}

// The range is the two calibrated angles, each moved by the skew: 0 and 90 with a skew of -3 give
// -3 to 87. No azimuth key is set, so the azimuth range stays at its defaults.
TEST(ReadRotorConfigTest, ElevationRangeFollowsTheCalibrationAndItsSkew) {
  struct Case {
    const char* settings;
    double min_el, max_el;
  } cases[] = {
      {"[ZLM Setup]\nElevDegDn=0\nElevDegUp=88\n", 0, 88},  // after the wizard
      {"[ZLM Setup]\nElevDegDn=0\nElevDegUp=90\nElevSkew=-3\n", -3, 87},
      {"[ZLM Setup]\nElevDegDn=10\nElevDegUp=10\n", 10, 10},  // degenerate: one angle only
  };
  for (const Case& k : cases) {
    zazo::testing::MemoryProfileStore profile;
    profile.LoadIniText(k.settings);
    RotorConfig c = ReadRotorConfig(profile);
    EXPECT_EQ(c.min_el, k.min_el) << k.settings;
    EXPECT_EQ(c.max_el, k.max_el) << k.settings;
    EXPECT_EQ(c.min_az, -180.0) << k.settings;
    EXPECT_EQ(c.max_az, 450.0) << k.settings;
  }
}

TEST(ReadRotorConfigTest, RefreshLimitsReadsANewCalibration) {
  zazo::testing::MemoryProfileStore profile;
  RotorConfig c = ReadRotorConfig(profile);
  // ParkAzim is changed along with the calibration on purpose, to show that the limits refresh
  // passes over it and park_azim stays at 270.
  profile.LoadIniText("[ZLM Setup]\nElevDegDn=2\nElevDegUp=88\nParkAzim=10\n");
  RefreshRotorLimits(profile, c);
  EXPECT_EQ(c.min_el, 2.0);
  EXPECT_EQ(c.max_el, 88.0);
  EXPECT_EQ(c.park_azim, 270);  // the park settings have their own refresh
}

}  // namespace
}  // namespace zazo::zazod
