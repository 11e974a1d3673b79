#include "host/zazod/driver/rotor_config.h"

#include <algorithm>
#include <cstdint>

#include "host/zazod/driver/rotor_end_stops.h"
#include "settings/settings.h"

namespace zazo::zazod {

// Every key is read by the driver's own settings code, so zazod's rules
// and the driver agree on each key's default and text form; only what zazod
// makes of the values is its own.

void RefreshParkSettings(ProfileStore& profile, RotorConfig& c) {
  const Calibration cal = ReadCalibrationPoints(profile);
  c.park_azim = cal.ParkAzim;
  c.park_elev = cal.ParkElev;
  c.park_time = DriverParkTime(cal.ParkTime);
}

void RefreshRotorLimits(ProfileStore& profile, RotorConfig& c) {
  const Calibration cal = ReadCalibrationPoints(profile);
  const int down = cal.ElevDegDn;
  const int up = cal.ElevDegUp;
  const int skew = cal.ElevSkew;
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
