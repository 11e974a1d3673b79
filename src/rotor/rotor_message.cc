#include "rotor/rotor_message.h"

#include "driver/driver.h"

namespace zazo {

// Placeholder until the rotor messages land.
std::uint16_t RotorMessage(Driver&, std::uint16_t, std::uint16_t, std::intptr_t, std::intptr_t) {
  return 11;
}

}  // namespace zazo
