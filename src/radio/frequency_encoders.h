#ifndef ZAZO_RADIO_FREQUENCY_ENCODERS_H_
#define ZAZO_RADIO_FREQUENCY_ENCODERS_H_

#include <cstdint>

namespace zazo {

struct Driver;

// Sends `hz` to `data_port` in the encoding `format` names (FREQ_FORMAT_*):
// BCD4, TEXT11 or BCD5I; any other format sends nothing and touches no port.
void SendFrequency(Driver& d, std::uint16_t data_port, std::uint16_t format, std::uint32_t hz);

// Four packed-decimal bytes, most significant first, from the hundreds of
// megahertz down to the tens of hertz. From 1000000000 Hz to 1999999999 Hz
// the hundreds-of-megahertz digit is sent as 12; from 2000000000 Hz up the
// leading digit is dropped.
void SendFrequencyBCD4(Driver& d, std::uint16_t data_port, std::uint32_t hz);

// Eleven ASCII digits, zero-filled, most significant first.
void SendFrequencyTEXT11(Driver& d, std::uint16_t data_port, std::uint32_t hz);

// Five packed-decimal bytes of the ten-digit frequency, least significant
// pair first.
void SendFrequencyBCD5I(Driver& d, std::uint16_t data_port, std::uint32_t hz);

}  // namespace zazo

#endif  // ZAZO_RADIO_FREQUENCY_ENCODERS_H_
