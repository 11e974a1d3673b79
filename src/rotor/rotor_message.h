#ifndef ZAZO_ROTOR_ROTOR_MESSAGE_H_
#define ZAZO_ROTOR_ROTOR_MESSAGE_H_

#include <cstdint>

namespace zazo {

struct Driver;

// ROTORMESSAGE for one driver instance.
std::uint16_t RotorMessage(Driver& d, std::uint16_t device, std::uint16_t message,
                           std::intptr_t param1, std::intptr_t param2);

}  // namespace zazo

#endif  // ZAZO_ROTOR_ROTOR_MESSAGE_H_
