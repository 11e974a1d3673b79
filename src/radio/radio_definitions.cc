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
    {"BCD4", FREQ_FORMAT_BCD4},
    {"TEXT11", FREQ_FORMAT_TEXT11},
    {"BCD5I", FREQ_FORMAT_BCD5I},
};

}  // namespace

void LoadRadioDefinitions(Driver& d) {
  for (int slot = 0; slot < kRadioSlotCount; ++slot) {
    RadioDefinition& radio = d.radios[slot];
    char section[kRadioNameSize + 1];
    std::memcpy(section, radio.Name, kRadioNameSize);
    section[kRadioNameSize] = '\0';
    // Read for every slot, "None" included: a section of that name may exist.
    char frequency[kFrequencyNameSize] = {};
    ReadSettingString(d, section, "Frequency", frequency, kFrequencyNameSize);
    frequency[kFrequencyNameSize - 1] = '\0';
    for (const FormatName& f : kFormatNames) {
      if (std::strcmp(frequency, f.name) == 0) radio.Format = f.format;
    }
    for (const KeyedMacro& m : kKeyedMacros) {
      ParseCommandMacro(d, slot, m.key, radio.*m.macro, false);
    }
  }
}

}  // namespace zazo
