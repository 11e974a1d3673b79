#include "host/zazod/driver/rotor_config.h"

#include <algorithm>
#include <cstdint>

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
  c.park_time = std::min<std::int16_t>(Read(profile, "ParkTime", 30), 65);
}

RotorConfig ReadRotorConfig(ProfileStore& profile) {
  RotorConfig c;
  RefreshParkSettings(profile, c);
  std::int16_t down = Read(profile, "ElevDegDn", 0);
  std::int16_t up = Read(profile, "ElevDegUp", 180);
  c.min_el = std::min(down, up);
  c.max_el = std::max(down, up);
  return c;
}

}  // namespace zazo::zazod
