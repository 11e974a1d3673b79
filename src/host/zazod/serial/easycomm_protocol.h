#ifndef ZAZO_HOST_ZAZOD_EASYCOMM_PROTOCOL_H_
#define ZAZO_HOST_ZAZOD_EASYCOMM_PROTOCOL_H_

#include <string>
#include <string_view>
#include <vector>

#include "host/zazod/serial/serial_command_set.h"
#include "host/zazod/serial/serial_rotor_command.h"

namespace zazo::zazod {

// The Easycomm II command set, as hamlib's Easycomm II backend (rotctl
// -m 202) and trackers speak it: two-letter commands with their values
// attached, separated by blanks, CR or LF (and ';', which the backend leaves
// after VE). Each line is one request:
//
//   AZaaa.a ELeee.e   targets (one of them alone keeps the other axis's)
//   AZ, EL            read azimuth, elevation: answered "AZaaa.a", "ELeee.e"
//   SA, SE            stop azimuth, elevation; both in one line: all stop
//   ML MR MU MD       turn left, right, up, down until a stop
//   VE                read the version: answered "VE<text>"
//   PARK              to the park position (hamlib's own addition)
//
// The answers to a line's reads go out together, in the order asked,
// blank-separated, ended by LF: "AZ EL" gets "AZ180.0 EL30.0\n". Easycomm
// has no error reply: the other commands of the set (frequencies, modes,
// outputs, ...) and anything unknown or malformed are ignored, and
// `ignored` says so for the log.
enum class EasycommRead { kAzimuth, kElevation, kVersion };

struct EasycommRequest {
  // At most one kSetTarget per line, with every AZ and EL value of it, at
  // the place of the first; the rest in the order sent.
  std::vector<SerialRotorCommand> commands;
  std::vector<EasycommRead> reads;
  std::vector<std::string> ignored;  // the tokens not acted on, as sent
};

// Parses one line without its terminator. A line holding control bytes
// (other than blanks) or non-ASCII bytes is ignored whole.
EasycommRequest ParseEasycomm(std::string_view line);

// The answer to `reads`, or nothing when there are none.
std::string FormatEasycommReply(const std::vector<EasycommRead>& reads, int azimuth, int elevation,
                                std::string_view version);

// The set as a serial line serves it: the reads' answers, and nothing for
// what it ignores or refuses, an overlong line included (it has no error
// reply).
class EasycommCommandSet : public SerialCommandSet {
 public:
  explicit EasycommCommandSet(std::string version) : version_(std::move(version)) {}
  SerialReply HandleLine(std::string_view text, SerialRotorLine& line) override;
  SerialReply RefuseOverlongLine() const override { return {{}, "line too long, skipped"}; }

 private:
  std::string version_;  // the VE answer
};

// The command sets' table row: --easycomm WHERE.
extern const SerialCommandSetKind kEasycommCommandSetKind;

}  // namespace zazo::zazod

#endif  // ZAZO_HOST_ZAZOD_EASYCOMM_PROTOCOL_H_
