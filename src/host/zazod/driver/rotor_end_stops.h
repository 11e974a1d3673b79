#ifndef ZAZO_HOST_ZAZOD_ROTOR_END_STOPS_H_
#define ZAZO_HOST_ZAZOD_ROTOR_END_STOPS_H_

#include <cstdint>

#include "driver/calibration.h"
#include "platform/profile_store.h"

namespace zazo::zazod {

// The degrees the driver reports at each end of the rotor's calibrated
// travel: the Left and Right points' readings for the azimuth, the Down and
// Up points' for the elevation.
//
// The driver can only drive to a target, so turning "by hand" (GS-232's
// R/L/U/D, Easycomm's ML/MR/MU/MD, as with the controller's own buttons) is
// a target at the end of the axis's travel in that direction: the relay
// stays on until the axis gets there or a stop retargets it. Targeting the
// calibrated ends, not beyond, keeps the stall detector out of it.
struct RotorEndStops {
  std::int16_t azimuth_left = 180;  // the default calibration: 0 and 255 counts
  std::int16_t azimuth_right = 179;
  std::int16_t elevation_down = 0;
  std::int16_t elevation_up = 180;
};

// From the calibration keys of zlmdrv.ini, read as the driver reads them at
// load, through the driver's own conversion, so each end's degrees turn back
// into (within a count of) that end's reading.
RotorEndStops ReadRotorEndStops(ProfileStore& profile);

// The calibration, park settings and skews of zlmdrv.ini, read by the
// driver's own settings code (ReadCalibrationSettings).
Calibration ReadCalibrationPoints(ProfileStore& profile);

}  // namespace zazo::zazod

#endif  // ZAZO_HOST_ZAZOD_ROTOR_END_STOPS_H_
