/*
 * Moves calibration, serial line and radio slot values between the driver's records and the
 * profile store. Two tables pair keys with record fields, so loading and saving walk the same
 * list; radio slots build numbered keys instead. The functions that take a ProfileStore need no
 * Driver, and the Driver loads are built on them. Numbers travel as decimal text, except the port
 * base and the slot bands, which are hexadecimal.
 */
#include "settings/settings.h"

#include <cstdio>
#include <cstring>

#include "driver/driver.h"

namespace zazo {
namespace {

// The calibration and park keys in the order they are loaded and saved.
struct CalibrationKey {
  const char* key;
  // A pointer to member lets one loop reach every field; saving unwraps the Relaxed value with
  // Get().
  Relaxed<std::int16_t> Calibration::*field;
  std::int16_t default_value;
};
// The azimuth defaults put 180 degrees at both ends, 0 and 255, so the span is one full turn. With
// no skew, reading 128 gives (128 * 360 - 127) / 255 = 180, plus the anchor 180, wrapped to 0
// degrees.
constexpr CalibrationKey kCalibrationKeys[] = {
    {"AzimDegLf", &Calibration::AzimDegLf, 180},
    {"AzimDecLf", &Calibration::AzimDecLf, 0},
    {"AzimDegRt", &Calibration::AzimDegRt, 180},
    {"AzimDecRt", &Calibration::AzimDecRt, 255},
    {"AzimDeadBandDec", &Calibration::AzimDeadBandDec, 3},
    {"ElevDegDn", &Calibration::ElevDegDn, 0},
    {"ElevDecDn", &Calibration::ElevDecDn, 0},
    {"ElevDegUp", &Calibration::ElevDegUp, 180},
    {"ElevDecUp", &Calibration::ElevDecUp, 255},
    {"ElevDeadBandDec", &Calibration::ElevDeadBandDec, 2},
    {"ParkTime", &Calibration::ParkTime, 30},
    {"ParkAzim", &Calibration::ParkAzim, 270},
    {"ParkElev", &Calibration::ParkElev, 0},
};

// The serial line keys in order, with their defaults.
struct SerialKey {
  const char* key;
  std::int16_t SerialSettings::*field;
  std::int16_t default_value;
};
constexpr SerialKey kSerialKeys[] = {
    {"Baud", &SerialSettings::Baud, 4800},
    {"Parity", &SerialSettings::Parity, 1},
    {"DataBits", &SerialSettings::DataBits, 8},
    {"StopCode", &SerialSettings::StopCode, 3},
};

// Room for "%d" or "%04X" of any 16-bit value and for "Radio%dBands".
using SmallText = char[20];

// Any letter other than 'A' selects the port B section; an unknown letter is not reported.
const char* SerialSection(char port_letter) {
  return port_letter == 'A' ? kPortASection : kPortBSection;
}

void ReadCalibrationKeys(ProfileStore& profile, Calibration& c) {
  for (const CalibrationKey& k : kCalibrationKeys) {
    c.*k.field = ReadDecimalSetting(profile, kMainSection, k.key, k.default_value);
  }
}

// "Radio3Bands" for index 2; room for any index.
using SlotKeyText = char[32];
// Takes the array by reference so that sizeof key is all 32 bytes, not the size of a pointer.
void SlotKey(SlotKeyText& key, const char* format, int index) {
  std::snprintf(key, sizeof key, format, index + 1);
}

}  // namespace

// Stops at the first character that is not a hex digit, without an error. The default serves only
// null or empty text: "G1" gives 0, and so does "0x3F", which stops at the x. "12345" keeps its
// last four digits, 0x2345.
std::uint16_t ParseHex(const char* text, std::uint16_t default_value) {
  if (text == nullptr || text[0] == '\0') return default_value;
  std::uint16_t value = 0;
  for (const char* p = text;; ++p) {
    unsigned digit;
    if (*p >= '0' && *p <= '9') {
      digit = static_cast<unsigned>(*p - '0');
    } else if (*p >= 'A' && *p <= 'F') {
      digit = static_cast<unsigned>(*p - 'A' + 10);
    } else if (*p >= 'a' && *p <= 'f') {
      digit = static_cast<unsigned>(*p - 'a' + 10);
    } else {
      break;
    }
    // 16-bit arithmetic: digits shifted past bit 15 fall away.
    value = static_cast<std::uint16_t>((static_cast<unsigned>(value) << 4) | digit);
  }
  return value;
}

std::uint16_t ReadHexSetting(ProfileStore& profile, const char* section, const char* key,
                             std::uint16_t default_value) {
  SmallText text;
  profile.GetString(section, key, "", text, sizeof text, kSettingsFile);
  return ParseHex(text, default_value);
}

std::int16_t ReadDecimalSetting(ProfileStore& profile, const char* section, const char* key,
                                std::int16_t default_value) {
  // The narrowing keeps the low 16 bits, so 40000 in the file is read as -25536.
  return static_cast<std::int16_t>(profile.GetInt(section, key, default_value, kSettingsFile));
}

void WriteDecimalSetting(Driver& d, const char* section, const char* key, std::int16_t value) {
  SmallText text;
  std::snprintf(text, sizeof text, "%d", value);
  d.platform.profile->WriteString(section, key, text, kSettingsFile);
}

void WriteHexSetting(Driver& d, const char* section, const char* key, std::uint16_t value) {
  SmallText text;
  // Pads to four digits: 0x3F is stored as 003F, which ParseHex turns back into 0x3F.
  std::snprintf(text, sizeof text, "%04X", static_cast<unsigned>(value));
  d.platform.profile->WriteString(section, key, text, kSettingsFile);
}

int ReadSettingString(Driver& d, const char* section, const char* key, char* buffer, int size) {
  return d.platform.profile->GetString(section, key, "", buffer, size, kSettingsFile);
}

// Covers the table's keys only, so AzimSkew and ElevSkew keep their values in memory.
void LoadCalibration(Driver& d) { ReadCalibrationKeys(*d.platform.profile, d.rotor.calibration); }

void SaveCalibration(Driver& d) {
  for (const CalibrationKey& k : kCalibrationKeys) {
    WriteDecimalSetting(d, kMainSection, k.key, (d.rotor.calibration.*k.field).Get());
  }
}

void LoadSerialSettings(Driver& d, char port_letter, SerialSettings& settings) {
  const char* section = SerialSection(port_letter);
  for (const SerialKey& k : kSerialKeys) {
    settings.*k.field = ReadDecimalSetting(*d.platform.profile, section, k.key, k.default_value);
  }
}

void SaveSerialSettings(Driver& d, char port_letter, const SerialSettings& settings) {
  const char* section = SerialSection(port_letter);
  for (const SerialKey& k : kSerialKeys) {
    WriteDecimalSetting(d, section, k.key, settings.*k.field);
  }
}

void LoadRadioSlots(Driver& d) {
  for (int i = 0; i < kRadioSlotCount; ++i) {
    RadioDefinition& slot = d.radio.slots[i];
    const RadioSlotSettings read = ReadRadioSlotSettings(*d.platform.profile, i);
    // Copies the size of the slot's buffer, so the name in RadioSlotSettings must be at least as
    // large. The slot's macros and other fields are left alone.
    std::memcpy(slot.name, read.name, sizeof slot.name);
    slot.port_index = read.port_index;
    slot.bands = read.bands;
  }
}

void SaveRadioSlots(Driver& d) {
  for (int i = 0; i < kRadioSlotCount; ++i) {
    RadioDefinition& slot = d.radio.slots[i];
    const int n = i + 1;
    SmallText key;
    std::snprintf(key, sizeof key, "Radio%d", n);
    // The name is written before the empty check, the port and bands after it, so an empty slot
    // reaches the file with zeros. Saving can therefore change the slot in memory.
    d.platform.profile->WriteString(kMainSection, key, slot.name, kSettingsFile);
    // An empty slot keeps no port or bands, so the file and memory agree.
    if (std::strcmp(slot.name, kEmptySlotName) == 0) {
      slot.port_index = 0;
      slot.bands = 0;
    }
    std::snprintf(key, sizeof key, "Radio%dPort", n);
    WriteDecimalSetting(d, kMainSection, key, slot.port_index);
    std::snprintf(key, sizeof key, "Radio%dBands", n);
    WriteHexSetting(d, kMainSection, key, slot.bands);
  }
}

std::uint16_t ReadPortBase(ProfileStore& profile) {
  return ReadHexSetting(profile, kMainSection, "Port", kDefaultPortBase);
}

// The skews stand outside the key table, so SaveCalibration does not write them.
void ReadCalibrationSettings(ProfileStore& profile, Calibration& c) {
  c.AzimSkew = ReadDecimalSetting(profile, kMainSection, "AzimSkew", 0);
  c.ElevSkew = ReadDecimalSetting(profile, kMainSection, "ElevSkew", 0);
  ReadCalibrationKeys(profile, c);
}

RadioSlotSettings ReadRadioSlotSettings(ProfileStore& profile, int index) {
  RadioSlotSettings slot{};
  SlotKeyText key;
  SlotKey(key, "Radio%d", index);
  // A missing name becomes kEmptySlotName, the text SaveRadioSlots compares against. The key
  // buffer is reused, so each read must come before the next SlotKey call.
  profile.GetString(kMainSection, key, kEmptySlotName, slot.name, sizeof slot.name, kSettingsFile);
  SlotKey(key, "Radio%dPort", index);
  slot.port_index = ReadDecimalSetting(profile, kMainSection, key, 0);
  SlotKey(key, "Radio%dBands", index);
  slot.bands = ReadHexSetting(profile, kMainSection, key, 0);
  return slot;
}

}  // namespace zazo
