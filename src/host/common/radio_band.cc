/*
 * Finds the band of a frequency and packs band pairs into one mask.
 */
#include "host/common/radio_band.h"

namespace zazo::zazod {

std::optional<RadioBand> BandOf(std::uint32_t hz) {
  for (const RadioBand& b : kRadioBands) {
    if (hz >= b.low_hz && hz <= b.high_hz) return b;
  }
  return std::nullopt;
}

std::uint16_t BandRequest(const RadioBand& rx, const RadioBand& tx) {
  // Receive 144 MHz with transmit 430 MHz gives 0x0201.
  return static_cast<std::uint16_t>((tx.bit << 8) | rx.bit);
}

}  // namespace zazo::zazod
