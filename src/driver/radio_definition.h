#ifndef ZAZO_DRIVER_RADIO_DEFINITION_H_
#define ZAZO_DRIVER_RADIO_DEFINITION_H_

#include <cstdint>

namespace zazo {

inline constexpr int kCommandMacroSize = 128;
inline constexpr int kRadioNameSize = 30;  // 29 characters and the terminator
inline constexpr int kRadioSlotCount = 4;

// A byte string sent to a radio.
struct CommandMacro {
  std::uint16_t count = 0;  // never more than kCommandMacroSize
  std::uint8_t data[kCommandMacroSize] = {};
};

// FrequencyFormat codes; anything else sends no frequency.
inline constexpr std::uint16_t kFreqFormatNone = 0;
inline constexpr std::uint16_t kFreqFormatBcd4 = 1;
inline constexpr std::uint16_t kFreqFormatText11 = 2;
inline constexpr std::uint16_t kFreqFormatBcd5i = 3;

// One of the four radio slots.
struct RadioDefinition {
  char name[kRadioNameSize] = "None";
  std::uint16_t format = kFreqFormatNone;
  std::int16_t port_index = 0;  // 0 Port A, 1 Port B
  std::uint16_t bands = 0;      // BandMask
  CommandMacro Open;
  CommandMacro Close;
  CommandMacro FreqTX;
  CommandMacro AfterTX;
  CommandMacro FreqRX;
  CommandMacro AfterRX;
  CommandMacro ModeTXFM, ModeTXNFM, ModeTXUSB, ModeTXLSB, ModeTXCW, ModeTXNCW;
  CommandMacro ModeRXFM, ModeRXNFM, ModeRXUSB, ModeRXLSB, ModeRXCW, ModeRXNCW;
};

}  // namespace zazo

#endif  // ZAZO_DRIVER_RADIO_DEFINITION_H_
