#ifndef ZAZO_DRIVER_CALIBRATION_H_
#define ZAZO_DRIVER_CALIBRATION_H_

#include <cstdint>

#include "platform/relaxed.h"

namespace zazo {

// The rotor settings of "ZLM Setup", each field named after its key. The
// dialogs change them on the host thread while ticks read them, hence
// Relaxed: each field is read and written whole.
struct Calibration {
  Relaxed<std::int16_t> AzimSkew = 0;         // degrees added to reported azimuth
  Relaxed<std::int16_t> ElevSkew = 0;         // degrees added to reported elevation
  Relaxed<std::int16_t> AzimDegLf = 180;      // azimuth at the Left point
  Relaxed<std::int16_t> AzimDecLf = 0;        // reading at the Left point
  Relaxed<std::int16_t> AzimDegRt = 180;      // azimuth at the Right point
  Relaxed<std::int16_t> AzimDecRt = 255;      // reading at the Right point
  Relaxed<std::int16_t> AzimDeadBandDec = 3;  // counts
  Relaxed<std::int16_t> ElevDegDn = 0;        // elevation at the Down point
  Relaxed<std::int16_t> ElevDecDn = 0;        // reading at the Down point
  Relaxed<std::int16_t> ElevDegUp = 180;      // elevation at the Up point
  Relaxed<std::int16_t> ElevDecUp = 255;      // reading at the Up point
  Relaxed<std::int16_t> ElevDeadBandDec = 2;  // counts
  Relaxed<std::int16_t> ParkTime = 30;        // seconds from end of tracking to park
  Relaxed<std::int16_t> ParkAzim = 270;       // degrees
  Relaxed<std::int16_t> ParkElev = 0;         // degrees
};

}  // namespace zazo

#endif  // ZAZO_DRIVER_CALIBRATION_H_
