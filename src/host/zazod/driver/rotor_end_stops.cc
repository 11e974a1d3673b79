/*
 * Turns the calibration's raw readings at the ends of travel into degrees.
 */
#include "host/zazod/driver/rotor_end_stops.h"

#include "rotor/position_conversion.h"
#include "settings/settings.h"

namespace zazo::zazod {

Calibration ReadCalibrationPoints(ProfileStore& profile) {
  Calibration c;
  ReadCalibrationSettings(profile, c);
  return c;
}

RotorEndStops ReadRotorEndStops(ProfileStore& profile) {
  const Calibration c = ReadCalibrationPoints(profile);
  const RotorGeometry g = DeriveGeometry(c);
  // One call converts both axes, so Left pairs with Down; low need not be smaller: the default
  // azimuths are 180 left, 179 right.
  const RotorPosition low = RawToDegrees(c, g, {c.AzimDecLf, c.ElevDecDn});
  const RotorPosition high = RawToDegrees(c, g, {c.AzimDecRt, c.ElevDecUp});
  return RotorEndStops{low.azimuth, high.azimuth, low.elevation, high.elevation};
}

}  // namespace zazo::zazod
