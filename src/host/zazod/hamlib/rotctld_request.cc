/*
 * Turns one rotctld line into a RotctldRequest by way of a constant command table, without
 * touching the rotor. BeginRequest looks at the line first and hands back a table row only when
 * there are arguments left to check. The argument count, then the values of P and M, are checked
 * here, and the op is filled in last. Whether a position lies within the rotor's range is left to
 * RotctldSession::Run on the driver thread.
 */
#include "host/zazod/hamlib/rotctld_request.h"

#include <array>
#include <optional>

#include "host/common/number_parse.h"
#include "host/zazod/hamlib/command_table.h"
#include "host/zazod/hamlib/hamlib_reply.h"

namespace zazo::zazod {
namespace {

constexpr RotctldRequest::Op kUnsupported = RotctldRequest::Op::kRefused;

using Command = CommandSpec<RotctldRequest::Op>;

// 0x8f is 143, above what a signed char holds, so without this cast the braced table rows would be
// a narrowing error.
constexpr char Byte(unsigned v) { return static_cast<char>(v); }

// Every rotctld command of hamlib 4.5.4. Those marked kUnsupported exist in
// hamlib but have nothing behind them on this rotor (and the locator sums
// are the client's business): they get -11 rather than -4.
constexpr std::array kCommands = {
    Command{'p', "get_pos", 0, RotctldRequest::Op::kGetPos},
    Command{'P', "set_pos", 2, RotctldRequest::Op::kSetPos},
    Command{'S', "stop", 0, RotctldRequest::Op::kStop},
    Command{'K', "park", 0, RotctldRequest::Op::kPark},
    Command{'M', "move", 2, RotctldRequest::Op::kMove},
    Command{'_', "get_info", 0, RotctldRequest::Op::kGetInfo},
    Command{'s', "get_status", 0, RotctldRequest::Op::kGetStatus},
    Command{Byte(0x8f), "dump_state", 0, RotctldRequest::Op::kDumpState},
    Command{'1', "dump_caps", 0, RotctldRequest::Op::kDumpCaps},
    Command{'q', "quit", 0, RotctldRequest::Op::kQuit},
    Command{'Q', "quit", 0, RotctldRequest::Op::kQuit},
    Command{'R', "reset", -1, kUnsupported},
    Command{'C', "set_conf", -1, kUnsupported},
    Command{'V', "set_level", -1, kUnsupported},
    Command{'v', "get_level", -1, kUnsupported},
    Command{'U', "set_func", -1, kUnsupported},
    Command{'u', "get_func", -1, kUnsupported},
    Command{'X', "set_parm", -1, kUnsupported},
    Command{'x', "get_parm", -1, kUnsupported},
    Command{'w', "send_cmd", -1, kUnsupported},
    Command{'L', "lonlat2loc", -1, kUnsupported},
    Command{'l', "loc2lonlat", -1, kUnsupported},
    Command{'D', "dms2dec", -1, kUnsupported},
    Command{'d', "dec2dms", -1, kUnsupported},
    Command{'E', "dmmm2dec", -1, kUnsupported},
    Command{'e', "dec2dmmm", -1, kUnsupported},
    Command{'B', "qrb", -1, kUnsupported},
    Command{'A', "a_sp2a_lp", -1, kUnsupported},
    Command{'a', "d_sp2d_lp", -1, kUnsupported},
    Command{Byte(0x8c), "pause", -1, kUnsupported},
};

// M's direction: hamlib's number or one of the names its rotctl reads.
std::optional<int> ParseDirection(std::string_view token) {
  if (token == "LEFT" || token == "CCW") return kMoveLeft;
  if (token == "RIGHT" || token == "CW") return kMoveRight;
  if (token == "UP") return kMoveUp;
  if (token == "DOWN") return kMoveDown;
  // Names match in capitals only; anything else must be one of the four numbers, so 8 is left but
  // 6 (up plus down) is refused.
  const std::optional<long long> n = ParseInteger(token);
  if (n && (*n == kMoveUp || *n == kMoveDown || *n == kMoveLeft || *n == kMoveRight)) {
    return static_cast<int>(*n);
  }
  return std::nullopt;
}

}  // namespace

RotctldRequest ParseRotctldLine(std::string_view line) {
  using Op = RotctldRequest::Op;
  RotctldRequest r;
  CommandLine cl;
  const Command* command = BeginRequest(line, kCommands, r, cl);
  // The request is already settled, so it goes back as it stands. Unsupported rows must end here
  // too: their count of -1 matches no argument list and would turn -11 into -1.
  if (command == nullptr) return r;
  if (static_cast<int>(cl.args.size()) != command->arg_count || cl.args.overflowed()) {
    // Only the code is set on the refusals below, so they rely on BeginRequest having left op at
    // kRefused; kNone would mean no reply.
    r.code = kRigEinval;
    return r;
  }
  if (command->op == Op::kSetPos) {
    const std::optional<double> az = ParseHamlibNumber(cl.args[0]);
    const std::optional<double> el = ParseHamlibNumber(cl.args[1]);
    if (!az || !el) {
      r.code = kRigEinval;
      return r;
    }
    r.azimuth = *az;
    r.elevation = *el;
  }
  if (command->op == Op::kMove) {
    const std::optional<int> direction = ParseDirection(cl.args[0]);
    // The speed must be an integer although its value is dropped: "M LEFT 50" gives direction 8,
    // "M LEFT fast" is refused.
    if (!direction || !ParseInteger(cl.args[1])) {
      r.code = kRigEinval;
      return r;
    }
    r.direction = *direction;
  }
  // Set last, so no early return carries an op that changes_driver() would queue.
  r.op = command->op;
  return r;
}

}  // namespace zazo::zazod
