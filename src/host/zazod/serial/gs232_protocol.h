#ifndef ZAZO_HOST_ZAZOD_GS232_PROTOCOL_H_
#define ZAZO_HOST_ZAZOD_GS232_PROTOCOL_H_

#include <string>
#include <string_view>

#include "host/zazod/serial/serial_command_set.h"
#include "host/zazod/serial/serial_rotor_command.h"

namespace zazo::zazod {

// The GS-232 computer-control command set of az/el rotor controllers, as
// trackers and hamlib's GS-232A (rotctl -m 601) and GS-232B (-m 603)
// backends speak it. A command is one line ended by CR (LF is taken too):
//
//   C, B, C2     read azimuth, elevation, both
//   Maaa         azimuth target, 0..450
//   Waaa eee     azimuth and elevation targets, 0..450 and 0..180
//   S, A, E      all stop, azimuth stop, elevation stop
//   R, L, U, D   turn right, left, up, down until a stop
//   X1..X4       rotation speed: the board has one speed, so accepted and
//                ignored
//
// Only the reads answer. Set and stop commands answer nothing, as the
// controllers do (hamlib reads no reply to them, and a stray line would be
// taken for the next read's answer); a blank line is ignored, so hamlib's
// GS-232B backend's extra CR after each set command is harmless. Anything
// else, a malformed argument or a line with control or non-ASCII bytes
// gets the controller's error reply "?>".
enum class Gs232Model {
  kA,  // positions as "+0aaa", "+0eee", "+0aaa+0eee"
  kB,  // positions as "AZ=aaa", "EL=eee", "AZ=aaa  EL=eee"
};

struct Gs232Request {
  enum class Reply {
    kNone,       // send nothing
    kError,      // "?>"
    kAzimuth,    // C
    kElevation,  // B
    kPosition,   // C2
  };
  Reply reply = Reply::kNone;
  SerialRotorCommand command;  // kReadPosition for the three reads
};

// Parses one line, without its terminator. Upper or lower case.
Gs232Request ParseGs232(std::string_view line);

// The answer to a read (kAzimuth, kElevation or kPosition), CR LF ended.
// Degrees are shown whole, three digits, within the controller's ranges
// (azimuth 0..450, elevation 0..180).
std::string FormatGs232Position(Gs232Model model, Gs232Request::Reply read, int azimuth,
                                int elevation);

inline constexpr std::string_view kGs232ErrorReply = "?>\r\n";

// The set as a serial line serves it, with its model's replies; refused and
// overlong lines get the error reply.
class Gs232CommandSet : public SerialCommandSet {
 public:
  explicit Gs232CommandSet(Gs232Model model) : model_(model) {}
  SerialReply HandleLine(std::string_view text, SerialRotorLine& line) override;
  SerialReply RefuseOverlongLine() const override;

 private:
  Gs232Model model_;
};

// The command sets' table row: --gs232 WHERE, --gs232-model A or B.
extern const SerialCommandSetKind kGs232CommandSetKind;

}  // namespace zazo::zazod

#endif  // ZAZO_HOST_ZAZOD_GS232_PROTOCOL_H_
