/*
 * Works out what degrees the ends of the rotor's travel read as. The calibration points are loaded
 * first, the geometry is derived from those same points, and both then convert the raw end counts
 * to degrees.
 */
#include "host/zazod/driver/rotor_end_stops.h"

#include "rotor/position_conversion.h"
#include "settings/settings.h"

namespace zazo::zazod {
namespace {

std::int16_t Read(ProfileStore& profile, const char* key, std::int16_t default_value) {
  return static_cast<std::int16_t>(profile.GetInt(kMainSection, key, default_value, kSettingsFile));
}

}  // namespace

Calibration ReadCalibrationPoints(ProfileStore& profile) {
  Calibration c;
  c.AzimSkew = Read(profile, "AzimSkew", 0);
  c.ElevSkew = Read(profile, "ElevSkew", 0);
  // Left and Right both default to 180 degrees, so only their counts, 0 and 255, tell the two ends
  // apart.
  c.AzimDegLf = Read(profile, "AzimDegLf", 180);
  c.AzimDecLf = Read(profile, "AzimDecLf", 0);
  c.AzimDegRt = Read(profile, "AzimDegRt", 180);
  c.AzimDecRt = Read(profile, "AzimDecRt", 255);
  c.ElevDegDn = Read(profile, "ElevDegDn", 0);
  c.ElevDecDn = Read(profile, "ElevDecDn", 0);
  c.ElevDegUp = Read(profile, "ElevDegUp", 180);
  c.ElevDecUp = Read(profile, "ElevDecUp", 255);
  return c;
}

RotorEndStops ReadRotorEndStops(ProfileStore& profile) {
  const Calibration c = ReadCalibrationPoints(profile);
  const RotorGeometry g = DeriveGeometry(c);
  // One conversion handles both axes, so pairing Left with Down and Right with Up covers four ends
  // in two calls.
  const RotorPosition low = RawToDegrees(c, g, {c.AzimDecLf, c.ElevDecDn});
  const RotorPosition high = RawToDegrees(c, g, {c.AzimDecRt, c.ElevDecUp});
  return RotorEndStops{low.azimuth, high.azimuth, low.elevation, high.elevation};
}

}  // namespace zazo::zazod
