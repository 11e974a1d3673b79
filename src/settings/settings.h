#ifndef ZAZO_SETTINGS_SETTINGS_H_
#define ZAZO_SETTINGS_SETTINGS_H_

#include <cstdint>

#include "driver/radio_definition.h"
#include "driver/serial_settings.h"
#include "platform/profile_store.h"

namespace zazo {

struct Calibration;
struct Driver;

// zlmdrv.ini, reached only through the driver's ProfileStore under this bare
// name. Missing file, section or key give the defaults; writes are not
// checked (a failed write leaves the in-memory value in force, and the store
// tells the host's log).
inline constexpr const char* kSettingsFile = "zlmdrv.ini";
inline constexpr const char* kMainSection = "ZLM Setup";
inline constexpr const char* kPortASection = "Port A";
inline constexpr const char* kPortBSection = "Port B";
inline constexpr const char* kRadiosSection = "Radios";
inline constexpr std::uint16_t kDefaultPortBase = 0x3E0;
inline constexpr const char* kEmptySlotName = "None";

// Hexadecimal digits from the start of `text` up to the first other
// character, keeping the low 16 bits; `default_value` only for empty text.
// A text that starts with anything but a digit gives 0.
std::uint16_t ParseHex(const char* text, std::uint16_t default_value);
// ParseHex of at most the first 19 characters of the key's value; a missing
// or empty key gives `default_value`.
std::uint16_t ReadHexSetting(ProfileStore& profile, const char* section, const char* key,
                             std::uint16_t default_value);
// The key's decimal value as a signed 16-bit number, or `default_value`.
std::int16_t ReadDecimalSetting(ProfileStore& profile, const char* section, const char* key,
                                std::int16_t default_value);
// Writes "%d" of the value.
void WriteDecimalSetting(Driver& d, const char* section, const char* key, std::int16_t value);
// Writes "%04X" of the value: 0x3E0 becomes 03E0.
void WriteHexSetting(Driver& d, const char* section, const char* key, std::uint16_t value);
// The key's value (empty text when missing) into `buffer`, at most size - 1
// characters and a terminator; returns the number of characters stored.
int ReadSettingString(Driver& d, const char* section, const char* key, char* buffer, int size);
// The thirteen calibration and park keys of the main section, in file order.
void LoadCalibration(Driver& d);
void SaveCalibration(Driver& d);
// 'A' selects "Port A", any other letter "Port B".
void LoadSerialSettings(Driver& d, char port_letter, SerialSettings& settings);
void SaveSerialSettings(Driver& d, char port_letter, const SerialSettings& settings);
// Name, port and bands of the four radio slots, slot 1 first. Saving an
// empty slot ("None") zeroes its port and bands in memory and in the file.
void LoadRadioSlots(Driver& d);
void SaveRadioSlots(Driver& d);

// The same readings from the store alone, for a host that reads the file
// beside the driver: its own rules (park, turn ends, which slot serves
// which band) and the board's address before any driver is loaded. One
// definition of each key, default and text form serves both, so the two
// never read the file two ways.
//
// Port: the board's base address, as the driver's initialisation reads it.
std::uint16_t ReadPortBase(ProfileStore& profile);
// The thirteen keys of LoadCalibration and the two skews into `c`.
void ReadCalibrationSettings(ProfileStore& profile, Calibration& c);
// What the main section says of slot `index` (0 for Radio1), as
// LoadRadioSlots reads it.
struct RadioSlotSettings {
  char name[kRadioNameSize];
  std::int16_t port_index;  // 0 Port A, 1 Port B
  std::uint16_t bands;      // BandMask
};
RadioSlotSettings ReadRadioSlotSettings(ProfileStore& profile, int index);

}  // namespace zazo

#endif  // ZAZO_SETTINGS_SETTINGS_H_
