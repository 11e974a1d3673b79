#ifndef ZAZO_HOST_ZAZOD_DRIVER_DRIVER_CALL_TEXT_H_
#define ZAZO_HOST_ZAZOD_DRIVER_DRIVER_CALL_TEXT_H_

#include <cstdint>
#include <string>

namespace zazo::zazod {

// A driver call as an operator reads it, with its parameters decoded and
// its result by name: "ROTOR_SET_TARGET 180 30 -> OK", "ROTOR_GET_POSITION
// -> az 181 el 30, STALL_AZIM", "RADIO_SET_FREQUENCY rx 435000000 tx
// 145900000 -> OK". A call's out-parameters are read, so describe a call
// only once it has returned, while they are still alive.
std::string DescribeRotorCall(std::uint16_t message, std::intptr_t param1, std::intptr_t param2,
                              std::uint16_t result);
std::string DescribeRadioCall(std::uint16_t message, std::intptr_t param1, std::intptr_t param2,
                              std::uint16_t band_request, std::int16_t result);
std::string DescribeDriverProc(std::uint16_t message, std::intptr_t lparam1, std::intptr_t lparam2,
                               std::int32_t result);

// The rotor status word by name: "OK", "STALL_AZIM", "STALL_AZIM STALL_ELEV".
std::string RotorStatusText(std::uint16_t status);
// A mode code by name: "FM", "NFM", "USB", "LSB", "CW", "NCW", "none" for 0.
std::string RadioModeText(std::uint32_t mode);

}  // namespace zazo::zazod

#endif  // ZAZO_HOST_ZAZOD_DRIVER_DRIVER_CALL_TEXT_H_
