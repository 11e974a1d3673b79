#include "radio/radio_message.h"

#include "driver/driver.h"

namespace zazo {

// Placeholder bodies until the radio messages land.
void ClearRadioSelections(Driver&) {}
std::int16_t RadioMessage(Driver&, std::uint16_t, std::uint16_t, std::intptr_t, std::intptr_t,
                          std::uint16_t, std::uint16_t) {
  return 11;
}

}  // namespace zazo
