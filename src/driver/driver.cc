/*
 * Forwards each timer callback, arguments unchanged, to the rotor layer's tick, passing this
 * driver's own records.
 */
#include "driver/driver.h"

#include "rotor/control_loop.h"

namespace zazo {

void Driver::OnTimer(std::uint16_t timer_id, std::uint16_t message, std::uint32_t user,
                     std::uint32_t dw1, std::uint32_t dw2) {
  ZlmTick(*this, timer_id, message, user, dw1, dw2);
}

}  // namespace zazo
