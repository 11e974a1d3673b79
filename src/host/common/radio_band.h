#ifndef ZAZO_HOST_COMMON_RADIO_BAND_H_
#define ZAZO_HOST_COMMON_RADIO_BAND_H_

#include <cstdint>
#include <optional>
#include <string_view>

namespace zazo::zazod {

// The four amateur bands the board's radios serve, widest allocation of the
// three IARU regions, and their bit in each byte of a BandMask.
struct RadioBand {
  std::uint32_t low_hz;
  std::uint32_t high_hz;
  std::uint8_t bit;  // receive bit; the transmit bit is bit << 8
  std::string_view name;
};

inline constexpr RadioBand kRadioBands[] = {
    {144'000'000, 148'000'000, 0x01, "144 MHz"},
    {420'000'000, 450'000'000, 0x02, "430 MHz"},
    {1'240'000'000, 1'300'000'000, 0x04, "1200 MHz"},
    {2'300'000'000, 2'450'000'000, 0x08, "2400 MHz"},
};

// The band holding `hz` (edges included), or nothing.
std::optional<RadioBand> BandOf(std::uint32_t hz);

// The RADIO_OPEN band request for a receive and a transmit frequency, both
// inside a band.
std::uint16_t BandRequest(const RadioBand& rx, const RadioBand& tx);

}  // namespace zazo::zazod

#endif  // ZAZO_HOST_COMMON_RADIO_BAND_H_
