#include "radio/frequency_encoders.h"

#include "board/serial_port.h"
#include "driver/radio_definition.h"

namespace zazo {
namespace {

// A 32-bit frequency has at most ten decimal digits.
constexpr int kDigits = 10;

// Digit values of `hz`, most significant first, zero-filled to ten.
struct Digits {
  explicit Digits(std::uint32_t hz) {
    for (int i = kDigits - 1; i >= 0; --i) {
      d[i] = static_cast<std::uint8_t>(hz % 10);
      hz /= 10;
    }
  }
  std::uint8_t d[kDigits];
};

std::uint8_t Packed(std::uint8_t first, std::uint8_t second) {
  return static_cast<std::uint8_t>((first * 16 + second) & 0xFF);
}

}  // namespace

void SendFrequencyBCD4(Driver& d, std::uint16_t data_port, std::uint32_t hz) {
  Digits digits(hz);
  // The first digit is not sent; a leading 1 (1.0 to 1.99 GHz) shows as a
  // hundreds-of-megahertz digit of 12, so 1269.5 MHz goes out as C6 95 00 00.
  if (digits.d[0] == 1) {
    digits.d[0] = 0;
    digits.d[1] = 12;
  }
  for (int i = 1; i < kDigits - 1; i += 2) {
    SendSerialByte(d, data_port, Packed(digits.d[i], digits.d[i + 1]));
  }
}

void SendFrequencyTEXT11(Driver& d, std::uint16_t data_port, std::uint32_t hz) {
  const Digits digits(hz);
  SendSerialByte(d, data_port, '0');
  for (std::uint8_t digit : digits.d) {
    SendSerialByte(d, data_port, static_cast<std::uint8_t>('0' + digit));
  }
}

void SendFrequencyBCD5I(Driver& d, std::uint16_t data_port, std::uint32_t hz) {
  const Digits digits(hz);
  for (int i = kDigits - 2; i >= 0; i -= 2) {
    SendSerialByte(d, data_port, Packed(digits.d[i], digits.d[i + 1]));
  }
}

void SendFrequency(Driver& d, std::uint16_t data_port, std::uint16_t format, std::uint32_t hz) {
  switch (format) {
    case kFreqFormatBcd4:
      SendFrequencyBCD4(d, data_port, hz);
      break;
    case kFreqFormatText11:
      SendFrequencyTEXT11(d, data_port, hz);
      break;
    case kFreqFormatBcd5i:
      SendFrequencyBCD5I(d, data_port, hz);
      break;
    default:
      break;
  }
}

}  // namespace zazo
