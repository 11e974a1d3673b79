#include "settings/settings.h"

#include "driver/driver.h"

namespace zazo {

int ReadSettingString(Driver& d, const char* section, const char* key, char* buffer, int size) {
  return d.platform.profile->GetString(section, key, "", buffer, size, kSettingsFile);
}

// Placeholder bodies until the settings operations land.
std::uint16_t ParseHex(const char*, std::uint16_t default_value) { return default_value; }
std::uint16_t ReadHexSetting(Driver&, const char*, const char*, std::uint16_t default_value) {
  return default_value;
}
void WriteDecimalSetting(Driver&, const char*, const char*, std::int16_t) {}
void WriteHexSetting(Driver&, const char*, const char*, std::uint16_t) {}
void LoadCalibration(Driver&) {}
void SaveCalibration(Driver&) {}
void LoadSerialSettings(Driver&, char, SerialSettings&) {}
void SaveSerialSettings(Driver&, char, const SerialSettings&) {}
void LoadRadioSlots(Driver&) {}
void SaveRadioSlots(Driver&) {}

}  // namespace zazo
