#include "rotor/control_loop.h"

#include "driver/driver.h"

namespace zazo {

// Placeholder bodies until the control loop lands.
void EnableRotor(Driver&) {}
void DisableRotor(Driver&) {}
std::uint16_t StartTracking(Driver&) { return 0; }
std::uint16_t StopTracking(Driver&) { return 0; }
std::uint16_t SetRotorTarget(Driver& d, std::uint16_t, std::int16_t, std::int16_t) {
  return d.rotor.RotorStatus;
}
std::uint16_t GetRotorPosition(Driver& d, std::uint16_t, std::int16_t*, std::int16_t*) {
  return d.rotor.RotorStatus;
}
void ZlmTick(Driver&, std::uint16_t, std::uint16_t, std::uint32_t, std::uint32_t, std::uint32_t) {}

}  // namespace zazo
