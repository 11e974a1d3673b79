#ifndef ZAZO_RADIO_RADIO_DEFINITIONS_H_
#define ZAZO_RADIO_RADIO_DEFINITIONS_H_

#include "driver/radio_definition.h"

namespace zazo {

struct Driver;

// A macro read from a key of the same name.
struct KeyedMacro {
  const char* key;
  CommandMacro RadioDefinition::*macro;
};

// The sixteen keyed macros, in the order they are loaded. The order matters:
// the last of them whose value switches to an after buffer decides its
// content.
inline constexpr KeyedMacro kKeyedMacros[] = {
    {"Open", &RadioDefinition::Open},           {"Close", &RadioDefinition::Close},
    {"FreqTX", &RadioDefinition::FreqTX},       {"FreqRX", &RadioDefinition::FreqRX},
    {"ModeTXFM", &RadioDefinition::ModeTXFM},   {"ModeTXNFM", &RadioDefinition::ModeTXNFM},
    {"ModeTXUSB", &RadioDefinition::ModeTXUSB}, {"ModeTXLSB", &RadioDefinition::ModeTXLSB},
    {"ModeTXCW", &RadioDefinition::ModeTXCW},   {"ModeTXNCW", &RadioDefinition::ModeTXNCW},
    {"ModeRXFM", &RadioDefinition::ModeRXFM},   {"ModeRXNFM", &RadioDefinition::ModeRXNFM},
    {"ModeRXUSB", &RadioDefinition::ModeRXUSB}, {"ModeRXLSB", &RadioDefinition::ModeRXLSB},
    {"ModeRXCW", &RadioDefinition::ModeRXCW},   {"ModeRXNCW", &RadioDefinition::ModeRXNCW},
};

// Room for the Frequency key: 19 characters.
inline constexpr int kFrequencyNameSize = 20;

// Re-reads Format and the sixteen keyed macros of all four slots from their
// definition sections. Format changes only when Frequency is exactly "BCD4",
// "TEXT11" or "BCD5I"; AfterTX and AfterRX change only where a value switches
// to them.
void LoadRadioDefinitions(Driver& d);

}  // namespace zazo

#endif  // ZAZO_RADIO_RADIO_DEFINITIONS_H_
