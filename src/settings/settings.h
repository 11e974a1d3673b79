#ifndef ZAZO_SETTINGS_SETTINGS_H_
#define ZAZO_SETTINGS_SETTINGS_H_

#include <cstdint>

#include "board/serial_settings.h"

namespace zazo {

struct Driver;

inline constexpr const char* kSettingsFile = "zlmdrv.ini";
inline constexpr const char* kMainSection = "ZLM Setup";

std::uint16_t ParseHex(const char* text, std::uint16_t default_value);
std::uint16_t ReadHexSetting(Driver& d, const char* section, const char* key,
                             std::uint16_t default_value);
void WriteDecimalSetting(Driver& d, const char* section, const char* key, std::int16_t value);
void WriteHexSetting(Driver& d, const char* section, const char* key, std::uint16_t value);
int ReadSettingString(Driver& d, const char* section, const char* key, char* buffer, int size);
void LoadCalibration(Driver& d);
void SaveCalibration(Driver& d);
void LoadSerialSettings(Driver& d, char port_letter, SerialSettings& settings);
void SaveSerialSettings(Driver& d, char port_letter, const SerialSettings& settings);
void LoadRadioSlots(Driver& d);
void SaveRadioSlots(Driver& d);

}  // namespace zazo

#endif  // ZAZO_SETTINGS_SETTINGS_H_
