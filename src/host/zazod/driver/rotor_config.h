#ifndef ZAZO_HOST_ZAZOD_DRIVER_ROTOR_CONFIG_H_
#define ZAZO_HOST_ZAZOD_DRIVER_ROTOR_CONFIG_H_

#include "host/zazod/driver/rotor_service.h"
#include "platform/profile_store.h"

namespace zazo::zazod {

// The rotor settings zazod needs from zlmdrv.ini, read the way the driver
// reads them at load (same keys, defaults and 16-bit values): ParkAzim and
// ParkElev for K, ParkTime for the log (capped at 65 s as the driver caps
// it), and the ranges of RefreshRotorLimits.
RotorConfig ReadRotorConfig(ProfileStore& profile);

// Reads ParkAzim, ParkElev and ParkTime again into `config`, leaving the
// ranges as they are.
void RefreshParkSettings(ProfileStore& profile, RotorConfig& config);

// Sets the ranges of `config` from the calibration as the settings hold it
// (after the wizard's OK, or as loaded): elevation runs over the calibrated
// Down..Up degrees, moved by ElevSkew as every reported and targeted
// elevation is. The azimuth's two points are a full turn apart, so every
// heading lies within its calibrated span and the driver wraps any target:
// the azimuth range stays -180..450, as hamlib's own daemons accept.
void RefreshRotorLimits(ProfileStore& profile, RotorConfig& config);

}  // namespace zazo::zazod

#endif  // ZAZO_HOST_ZAZOD_DRIVER_ROTOR_CONFIG_H_
