#ifndef ZAZO_HOST_ZAZOD_DRIVER_RADIO_MODE_H_
#define ZAZO_HOST_ZAZOD_DRIVER_RADIO_MODE_H_

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace zazo::zazod {

// A mode as a hamlib client sets it: the token and the passband in Hz.
struct RadioMode {
  std::string token;  // one of kModeTokens, as the client gave it
  long passband = 0;  // always > 0 once resolved
};

// The hamlib mode tokens zazod accepts, in the order `M ?` lists them. The
// data modes (WSJT-X's "Data/Pkt") are their voice modes on these radios,
// which have no data setting: PKTUSB is USB, PKTLSB LSB, PKTFM FM.
inline constexpr std::string_view kModeTokens[] = {"FM", "FMN",    "USB",    "LSB",
                                                   "CW", "PKTUSB", "PKTLSB", "PKTFM"};

// The voice mode a data mode token is sent as; any other token itself.
std::string_view BaseModeToken(std::string_view token);

// The passband a token gets for hamlib's "0" (the mode's normal width):
// FM 15000, FMN 10000, USB/LSB 2400, CW 500, a data mode its voice mode's.
// Nothing for other tokens.
std::optional<long> NormalPassband(std::string_view token);

// Resolves `M token passband` against the mode in force: passband 0 is the
// normal width, -1 keeps the passband in force (or the normal width if the
// token changes). Nothing for an unknown token or a passband below -1.
std::optional<RadioMode> ResolveMode(std::string_view token, long passband,
                                     const std::optional<RadioMode>& current);

// The driver's mode code for a resolved mode. FM and CW narrower than their
// normal width are the narrow modes (RADIO_MODE_NFM, RADIO_MODE_NCW); FMN is
// always narrow FM.
std::uint32_t ModeCode(const RadioMode& mode);

}  // namespace zazo::zazod

#endif  // ZAZO_HOST_ZAZOD_DRIVER_RADIO_MODE_H_
