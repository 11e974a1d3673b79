#ifndef ZAZO_ROTOR_CONTROL_LOOP_H_
#define ZAZO_ROTOR_CONTROL_LOOP_H_

#include <cstdint>

namespace zazo {

struct Driver;

void EnableRotor(Driver& d);
void DisableRotor(Driver& d);
std::uint16_t StartTracking(Driver& d);
std::uint16_t StopTracking(Driver& d);
std::uint16_t SetRotorTarget(Driver& d, std::uint16_t device, std::int16_t azimuth,
                             std::int16_t elevation);
std::uint16_t GetRotorPosition(Driver& d, std::uint16_t device, std::int16_t* azimuth,
                               std::int16_t* elevation);
// One tick; runs under the interrupt gate.
void ZlmTick(Driver& d, std::uint16_t timer_id, std::uint16_t message, std::uint32_t user,
             std::uint32_t dw1, std::uint32_t dw2);

}  // namespace zazo

#endif  // ZAZO_ROTOR_CONTROL_LOOP_H_
