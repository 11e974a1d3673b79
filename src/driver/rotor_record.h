#ifndef ZAZO_DRIVER_ROTOR_RECORD_H_
#define ZAZO_DRIVER_ROTOR_RECORD_H_

#include <cstdint>

#include "driver/calibration.h"
#include "driver/rotor_geometry.h"
#include "platform/relaxed.h"

namespace zazo {

// Raw readings that the calibration wizard shows without taking the gate.
struct SharedRotorPosition {
  Relaxed<std::int16_t> azimuth = 0;
  Relaxed<std::int16_t> elevation = 0;
};

// The rotor layer's record: the control loop's state (RotorState) with the
// Calibration and RotorGeometry it works from. Each field names the rule by
// which the host thread and the tick share it.
struct RotorRecord {
  Calibration calibration;  // Relaxed, field by field (see Calibration).
  RotorGeometry geometry;   // Gate: derived at enable with the gate held; the tick reads it.
  SharedRotorPosition raw_position;    // Relaxed: last A/D readings, written by the tick.
  RotorPosition position;              // Gate: reported degrees.
  RotorPosition raw_target;            // Gate: target in counts.
  RotorPosition target;                // Gate: target in degrees.
  std::uint16_t tracking = 0;          // Gate: the tick reads it.
  std::int16_t azim_stall_ref = 0;     // Gate.
  std::int16_t elev_stall_ref = 0;     // Gate.
  std::uint16_t azim_stall_count = 0;  // Gate.
  std::uint16_t elev_stall_count = 0;  // Gate.
  std::uint16_t azim_hold_off = 0;     // Gate.
  std::uint16_t elev_hold_off = 0;     // Gate.
  std::uint16_t rotor_status = 0;      // Gate: RotorStatus, the stall bits.
  std::uint16_t tick_timer = 0;        // Gate: 0 = none; the park tick restarts it.
  std::uint16_t park_timer = 0;        // Gate: 0 = none; the park tick cancels it.
  // Between EnableRotor and DisableRotor. Timers are started only then, so
  // a message before the first enable cannot leave a timer nobody cancels.
  // Host thread only: the tick never reads it, so DisableRotor may clear it
  // without the gate.
  std::uint16_t enabled = 0;
  // Whether the timer resolution EnableRotor asked for was granted, so that
  // DisableRotor releases exactly what was obtained. Host thread only.
  std::uint16_t resolution_held = 0;
};

}  // namespace zazo

#endif  // ZAZO_DRIVER_ROTOR_RECORD_H_
