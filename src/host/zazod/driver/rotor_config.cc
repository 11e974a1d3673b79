#include "host/zazod/driver/rotor_config.h"

#include <algorithm>
#include <cstdint>

#include "host/zazod/driver/rotor_end_stops.h"
#include "settings/settings.h"

namespace zazo::zazod {
namespace {

std::int16_t Read(ProfileStore& profile, const char* key, std::int16_t default_value) {
  return static_cast<std::int16_t>(profile.GetInt(kMainSection, key, default_value, kSettingsFile));
}

}  // namespace

void RefreshParkSettings(ProfileStore& profile, RotorConfig& c) {
  c.park_azim = Read(profile, "ParkAzim", 270);
  c.park_elev = Read(profile, "ParkElev", 0);
  c.park_time = DriverParkTime(Read(profile, "ParkTime", 30));
}

void RefreshRotorLimits(ProfileStore& profile, RotorConfig& c) {
  const int down = Read(profile, "ElevDegDn", 0);
  const int up = Read(profile, "ElevDegUp", 180);
  const int skew = Read(profile, "ElevSkew", 0);
  c.min_el = std::min(down, up) + skew;
  c.max_el = std::max(down, up) + skew;
  c.min_az = -180.0;
  c.max_az = 450.0;
  c.end_stops = ReadRotorEndStops(profile);
}

RotorConfig ReadRotorConfig(ProfileStore& profile) {
  RotorConfig c;
  RefreshParkSettings(profile, c);
  RefreshRotorLimits(profile, c);
  return c;
}

}  // namespace zazo::zazod
