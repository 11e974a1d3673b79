/*
 * Refreshes each radio slot from the settings section that bears the slot's name: first the
 * frequency format, then the keyed macros in table order, which the command macro parser expands
 * straight into the slot.
 */
#include "radio/radio_definitions.h"

#include <cstring>

#include "driver/driver.h"
#include "radio/command_macro.h"
#include "settings/settings.h"

namespace zazo {
namespace {

struct FormatName {
  const char* name;
  std::uint16_t format;
};

constexpr FormatName kFormatNames[] = {
    {"BCD4", kFreqFormatBcd4},
    {"TEXT11", kFreqFormatText11},
    {"BCD5I", kFreqFormatBcd5i},
};

}  // namespace

void LoadRadioDefinitions(Driver& d) {
  for (int slot = 0; slot < kRadioSlotCount; ++slot) {
    RadioDefinition& radio = d.radio.slots[slot];
    char section[kRadioNameSize + 1];
    std::memcpy(section, radio.name, kRadioNameSize);
    section[kRadioNameSize] = '\0';
    // Read for every slot, "None" included: a section of that name may exist.
    char frequency[kFrequencyNameSize] = {};
    ReadSettingString(d, section, "Frequency", frequency, kFrequencyNameSize);
    frequency[kFrequencyNameSize - 1] = '\0';
    for (const FormatName& f : kFormatNames) {
      if (std::strcmp(frequency, f.name) == 0) radio.format = f.format;
    }
    for (const KeyedMacro& m : kKeyedMacros) {
      // With append off the target is emptied even for a missing key or a slot named "None", so no
      // bytes of an earlier load survive.
      ParseCommandMacro(d, slot, m.key, radio.*m.macro, false);
    }
  }
}

}  // namespace zazo
