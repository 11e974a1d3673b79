#ifndef ZAZO_HOST_ZAZOD_DRIVER_ROTOR_CONFIG_H_
#define ZAZO_HOST_ZAZOD_DRIVER_ROTOR_CONFIG_H_

#include "host/zazod/driver/rotor_service.h"
#include "platform/profile_store.h"

namespace zazo::zazod {

// The rotor settings zazod needs from zlmdrv.ini, read the way the driver
// reads them at load (same keys, defaults and 16-bit values): ParkAzim and
// ParkElev for K, ParkTime for the log (capped at 65 s as the driver caps
// it), and ElevDegDn..ElevDegUp as the elevation range. The azimuth range
// stays -180..450: the driver wraps any azimuth.
RotorConfig ReadRotorConfig(ProfileStore& profile);

// Reads ParkAzim, ParkElev and ParkTime again into `config`, leaving the
// ranges as they are.
void RefreshParkSettings(ProfileStore& profile, RotorConfig& config);

}  // namespace zazo::zazod

#endif  // ZAZO_HOST_ZAZOD_DRIVER_ROTOR_CONFIG_H_
