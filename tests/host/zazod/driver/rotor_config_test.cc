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
  c.min_el = 5;
  profile.LoadIniText("[ZLM Setup]\nParkAzim=180\nParkElev=45\nParkTime=7\nElevDegUp=90\n");
  RefreshParkSettings(profile, c);
  EXPECT_EQ(c.park_azim, 180);
  EXPECT_EQ(c.park_elev, 45);
  EXPECT_EQ(c.park_time, 7);
  EXPECT_EQ(c.min_el, 5.0);
  EXPECT_EQ(c.max_el, 180.0);
}

}  // namespace
}  // namespace zazo::zazod
