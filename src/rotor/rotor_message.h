#ifndef ZAZO_ROTOR_ROTOR_MESSAGE_H_
#define ZAZO_ROTOR_ROTOR_MESSAGE_H_

#include <cstdint>

namespace zazo {

struct Driver;

// ROTORMESSAGE for one driver instance. Device 0 only (2 otherwise, before
// the message is looked at); messages ROTOR_QUERY (1) to ROTOR_GET_POSITION
// (5), 11 for any other. For ROTOR_SET_TARGET the low 16 bits of each
// parameter are the signed degrees; for ROTOR_GET_POSITION the parameters
// are the addresses of two int16_t (a null address is skipped). Host thread.
std::uint16_t RotorMessage(Driver& d, std::uint16_t device, std::uint16_t message,
                           std::intptr_t param1, std::intptr_t param2);

}  // namespace zazo

#endif  // ZAZO_ROTOR_ROTOR_MESSAGE_H_
