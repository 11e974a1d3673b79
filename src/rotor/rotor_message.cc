/*
 * Routes rotor messages to the control loop functions that do the work and returns their status
 * unchanged.
 */
#include "rotor/rotor_message.h"

#include "driver/driver.h"
#include "rotor/control_loop.h"
#include "zazo/zazo.h"

namespace zazo {
namespace {

// Drops the high bits before the signed cast, so 0xFFA6 arrives as -90 whether or not the host
// sign-extended it.
std::int16_t Low16(std::intptr_t value) {
  return static_cast<std::int16_t>(static_cast<std::uint16_t>(value & 0xFFFF));
}

std::int16_t* Place(std::intptr_t address) { return reinterpret_cast<std::int16_t*>(address); }

}  // namespace

std::uint16_t RotorMessage(Driver& d, std::uint16_t device, std::uint16_t message,
                           std::intptr_t param1, std::intptr_t param2) {
  if (device != 0) return ZAZO_RESULT_BAD_DEVICE;
  switch (message) {
    case ROTOR_QUERY:
      return ZAZO_RESULT_QUERY;
    case ROTOR_START_TRACKING:
      return StartTracking(d);
    case ROTOR_STOP_TRACKING:
      return StopTracking(d);
    case ROTOR_SET_TARGET:
      // Goes through SetHostTarget rather than SetRotorTarget so that a pending park is cancelled.
      return SetHostTarget(d, Low16(param1), Low16(param2));
    case ROTOR_GET_POSITION:
      return GetRotorPosition(d, 0, Place(param1), Place(param2));
    default:
      return ZAZO_RESULT_UNSUPPORTED;
  }
}

}  // namespace zazo
