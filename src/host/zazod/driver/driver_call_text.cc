/*
 * Builds one log line per driver call: the message's name, its decoded parameters, an arrow and
 * the result. The rotor and radio functions switch on the message and fall through to a line of
 * raw numbers for one they do not know; the DRIVERPROC one looks its name up in a table. The
 * helpers before them narrow pointer-sized parameters and name results, statuses and mode codes.
 * Nothing here keeps state or calls the driver, but the get messages read through the pointers
 * they were given.
 */
#include "host/zazod/driver/driver_call_text.h"

#include <cstdio>

#include "zazo/zazo.h"

namespace zazo::zazod {
namespace {

// Pads to at least `digits` and does not cut: Hex(0x102, 4) is "0x0102". Even a full 32-bit value
// fits the 16 characters.
std::string Hex(unsigned value, int digits) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%0*X", digits, value);
  return text;
}

// The driver's common answers: 2 for a device other than 0, 11 for a
// message it does not handle.
std::string MessageResult(long long result) {
  if (result == 0) return "OK";
  if (result == 2) return "2 (no such device)";
  if (result == 11) return "11 (not handled)";
  return std::to_string(result);
}

// Parameters arrive pointer-sized with the value in the low bits. Narrowing restores the sign:
// 65531 as an angle becomes -5.
std::int32_t Low32(std::intptr_t v) { return static_cast<std::int32_t>(v); }
std::int16_t Low16(std::intptr_t v) { return static_cast<std::int16_t>(v); }

}  // namespace

std::string RotorStatusText(std::uint16_t status) {
  std::string text;
  if (status & STALL_AZIM) text += "STALL_AZIM";
  if (status & STALL_ELEV) text += text.empty() ? "STALL_ELEV" : " STALL_ELEV";
  // Bits without a name are shown in hex, so a status with only such bits does not read as OK.
  const std::uint16_t other = static_cast<std::uint16_t>(status & ~(STALL_AZIM | STALL_ELEV));
  if (other != 0) text += (text.empty() ? "" : " ") + Hex(other, 4);
  return text.empty() ? "OK" : text;
}

std::string RadioModeText(std::uint32_t mode) {
  switch (mode) {
    case 0:
      return "none";
    case RADIO_MODE_FM:
      return "FM";
    case RADIO_MODE_NFM:
      return "NFM";
    case RADIO_MODE_USB:
      return "USB";
    case RADIO_MODE_LSB:
      return "LSB";
    case RADIO_MODE_CW:
      return "CW";
    case RADIO_MODE_NCW:
      return "NCW";
  }
  return Hex(mode, 4);
}

std::string DescribeRotorCall(std::uint16_t message, std::intptr_t param1, std::intptr_t param2,
                              std::uint16_t result) {
  switch (message) {
    case ROTOR_QUERY:
      return std::string("ROTOR_QUERY -> ") + (result == 1 ? "present" : MessageResult(result));
    case ROTOR_START_TRACKING:
      return "ROTOR_START_TRACKING -> " + RotorStatusText(result);
    case ROTOR_STOP_TRACKING:
      return "ROTOR_STOP_TRACKING -> " + RotorStatusText(result);
    case ROTOR_SET_TARGET:
      return "ROTOR_SET_TARGET " + std::to_string(Low16(param1)) + " " +
             std::to_string(Low16(param2)) + " -> " + RotorStatusText(result);
    case ROTOR_GET_POSITION: {
      // The angles are read through the caller's pointers; a null one gives "?" instead of a read.
      const auto* az = reinterpret_cast<const std::int16_t*>(param1);
      const auto* el = reinterpret_cast<const std::int16_t*>(param2);
      return "ROTOR_GET_POSITION -> az " + (az ? std::to_string(*az) : std::string("?")) + " el " +
             (el ? std::to_string(*el) : std::string("?")) + ", " + RotorStatusText(result);
    }
  }
  return "ROTORMESSAGE " + std::to_string(message) + " " + std::to_string(param1) + " " +
         std::to_string(param2) + " -> " + MessageResult(result);
}

std::string DescribeRadioCall(std::uint16_t message, std::intptr_t param1, std::intptr_t param2,
                              std::uint16_t band_request, std::int16_t result) {
  switch (message) {
    case RADIO_QUERY:
      return std::string("RADIO_QUERY -> ") + (result == 1 ? "present" : MessageResult(result));
    case RADIO_OPEN:
      // 11 is handled here because an open uses it for a missing radio, where MessageResult would
      // say "not handled".
      return "RADIO_OPEN bands " + Hex(band_request, 4) + " -> " +
             (result == 11 ? std::string("11 (no radio serves a requested band)")
                           : MessageResult(result));
    case RADIO_CLOSE:
      return "RADIO_CLOSE -> " + MessageResult(result);
    case RADIO_SET_FREQUENCY:
      // The cast back to unsigned keeps high frequencies positive: 2400000000 is negative as a
      // signed 32-bit value and comes back whole.
      return "RADIO_SET_FREQUENCY rx " + std::to_string(static_cast<std::uint32_t>(Low32(param1))) +
             " tx " + std::to_string(static_cast<std::uint32_t>(Low32(param2))) + " -> " +
             MessageResult(result);
    // The result is left out of both get texts; only what the pointers lead to is shown.
    case RADIO_GET_FREQUENCY: {
      const auto* rx = reinterpret_cast<const std::uint32_t*>(param1);
      const auto* tx = reinterpret_cast<const std::uint32_t*>(param2);
      return "RADIO_GET_FREQUENCY -> rx " + (rx ? std::to_string(*rx) : std::string("?")) + " tx " +
             (tx ? std::to_string(*tx) : std::string("?"));
    }
    case RADIO_SET_MODE:
      return "RADIO_SET_MODE rx " + RadioModeText(static_cast<std::uint32_t>(Low32(param1))) +
             " tx " + RadioModeText(static_cast<std::uint32_t>(Low32(param2))) + " -> " +
             MessageResult(result);
    case RADIO_GET_MODE: {
      const auto* rx = reinterpret_cast<const std::uint32_t*>(param1);
      const auto* tx = reinterpret_cast<const std::uint32_t*>(param2);
      return "RADIO_GET_MODE -> rx " + (rx ? RadioModeText(*rx) : std::string("?")) + " tx " +
             (tx ? RadioModeText(*tx) : std::string("?"));
    }
  }
  return "RADIOMESSAGE " + std::to_string(message) + " " + std::to_string(param1) + " " +
         std::to_string(param2) + " " + std::to_string(band_request) + " -> " +
         MessageResult(result);
}

std::string DescribeDriverProc(std::uint16_t message, std::intptr_t lparam1, std::intptr_t lparam2,
                               std::int32_t result) {
  // Indexed by the message number itself, so entry 0 is only a filler and the order must not
  // change: 3 is DRV_OPEN. The range check below keeps 0 and anything above 10 out of the table;
  // 11 reads "DRIVERPROC 11".
  static constexpr const char* kNames[] = {
      nullptr,    "DRV_LOAD",      "DRV_ENABLE",         "DRV_OPEN",    "DRV_CLOSE", "DRV_DISABLE",
      "DRV_FREE", "DRV_CONFIGURE", "DRV_QUERYCONFIGURE", "DRV_INSTALL", "DRV_REMOVE"};
  const std::string name =
      message >= 1 && message <= 10 ? kNames[message] : "DRIVERPROC " + std::to_string(message);
  std::string text = name;
  // Both are shown as soon as one is non-zero, so that the position tells which is which.
  if (lparam1 != 0 || lparam2 != 0) {
    text += " " + std::to_string(lparam1) + " " + std::to_string(lparam2);
  }
  return text + " -> " + std::to_string(result);
}

}  // namespace zazo::zazod
