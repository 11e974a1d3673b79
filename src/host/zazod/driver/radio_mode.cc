/*
 * Maps mode tokens and passbands to driver mode codes: ResolveMode settles the passband, and
 * ModeCode compares it with the token's normal width to choose wide or narrow.
 */
#include "host/zazod/driver/radio_mode.h"

#include "zazo/zazo.h"

namespace zazo::zazod {

std::string_view BaseModeToken(std::string_view token) {
  if (token == "PKTUSB") return "USB";
  if (token == "PKTLSB") return "LSB";
  if (token == "PKTFM") return "FM";
  return token;
}

std::optional<long> NormalPassband(std::string_view token) {
  token = BaseModeToken(token);
  if (token == "FM") return 15000;
  if (token == "FMN") return 10000;
  if (token == "USB" || token == "LSB") return 2400;
  if (token == "CW") return 500;
  return std::nullopt;
}

std::optional<RadioMode> ResolveMode(std::string_view token, long passband,
                                     const std::optional<RadioMode>& current) {
  std::optional<long> normal = NormalPassband(token);
  if (!normal || passband < -1) return std::nullopt;
  RadioMode mode{std::string(token), passband};
  if (passband == 0) {
    mode.passband = *normal;
  } else if (passband == -1) {
    // Tokens are compared as given, so going from USB to PKTUSB counts as a change and gets 2400.
    mode.passband = current && current->token == token ? current->passband : *normal;
  }
  return mode;
}

std::uint32_t ModeCode(const RadioMode& mode) {
  const std::string_view token = BaseModeToken(mode.token);
  const long normal = NormalPassband(token).value_or(0);
  if (token == "FMN") return RADIO_MODE_NFM;
  // Strictly below the normal width is narrow: FM at 12500 is NFM, at 15000 FM.
  if (token == "FM") return mode.passband < normal ? RADIO_MODE_NFM : RADIO_MODE_FM;
  if (token == "CW") return mode.passband < normal ? RADIO_MODE_NCW : RADIO_MODE_CW;
  if (token == "USB") return RADIO_MODE_USB;
  if (token == "LSB") return RADIO_MODE_LSB;
  // No known token: 0, which RadioModeText shows as "none".
  return 0;
}

}  // namespace zazo::zazod
