#ifndef ZAZO_DRIVER_ROTOR_STATE_H_
#define ZAZO_DRIVER_ROTOR_STATE_H_

#include <cstdint>

#include "driver/rotor_geometry.h"
#include "platform/relaxed.h"

namespace zazo {

// Raw readings that the calibration wizard shows without taking the gate.
struct SharedRotorPosition {
  Relaxed<std::int16_t> azimuth = 0;
  Relaxed<std::int16_t> elevation = 0;
};

// The rotor control loop's record. Written by the tick under the gate and by
// the host-side operations under the gate where they touch what the tick
// reads.
struct RotorState {
  SharedRotorPosition RawPosition;  // last A/D readings
  RotorPosition Position;           // reported degrees
  RotorPosition RawTarget;          // target in counts
  RotorPosition Target;             // target in degrees
  std::uint16_t Tracking = 0;
  std::int16_t AzimStallRef = 0;
  std::int16_t ElevStallRef = 0;
  std::uint16_t AzimStallCount = 0;
  std::uint16_t ElevStallCount = 0;
  std::uint16_t AzimHoldOff = 0;
  std::uint16_t ElevHoldOff = 0;
  std::uint16_t RotorStatus = 0;
  std::uint16_t TickTimer = 0;  // 0 = none
  std::uint16_t ParkTimer = 0;  // 0 = none
  // Between EnableRotor and DisableRotor. Timers are started only then, so
  // a message before the first enable cannot leave a timer nobody cancels.
  std::uint16_t Enabled = 0;
  // Whether the timer resolution EnableRotor asked for was granted, so that
  // DisableRotor releases exactly what was obtained.
  std::uint16_t ResolutionHeld = 0;
};

}  // namespace zazo

#endif  // ZAZO_DRIVER_ROTOR_STATE_H_
