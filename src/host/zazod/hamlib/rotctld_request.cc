#include "host/zazod/hamlib/rotctld_request.h"

#include <array>

#include "host/common/number_parse.h"
#include "host/zazod/hamlib/command_table.h"
#include "host/zazod/hamlib/hamlib_reply.h"

namespace zazo::zazod {
namespace {

constexpr RotctldRequest::Op kUnsupported = RotctldRequest::Op::kRefused;

using Command = CommandSpec<RotctldRequest::Op>;

// The rotctld commands of hamlib 4.5. Those marked kUnsupported exist in
// hamlib but have nothing behind them on this rotor.
constexpr std::array kCommands = {
    Command{'p', "get_pos", 0, RotctldRequest::Op::kGetPos},
    Command{'P', "set_pos", 2, RotctldRequest::Op::kSetPos},
    Command{'S', "stop", 0, RotctldRequest::Op::kStop},
    Command{'K', "park", 0, RotctldRequest::Op::kPark},
    Command{'_', "get_info", 0, RotctldRequest::Op::kGetInfo},
    Command{'s', "get_status", 0, RotctldRequest::Op::kGetStatus},
    Command{0, "dump_state", 0, RotctldRequest::Op::kDumpState},
    Command{'q', "quit", 0, RotctldRequest::Op::kQuit},
    Command{'Q', "quit", 0, RotctldRequest::Op::kQuit},
    Command{'M', "move", -1, kUnsupported},
    Command{'R', "reset", -1, kUnsupported},
    Command{'1', "dump_caps", -1, kUnsupported},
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
};

}  // namespace

RotctldRequest ParseRotctldLine(std::string_view line) {
  using Op = RotctldRequest::Op;
  RotctldRequest r;
  CommandLine cl;
  const Command* command = BeginRequest(line, kCommands, r, cl);
  if (command == nullptr) return r;
  if (static_cast<int>(cl.args.size()) != command->arg_count || cl.args.overflowed()) {
    r.code = kRigEinval;
    return r;
  }
  if (command->op == Op::kSetPos) {
    const std::optional<double> az = ParseNumber(cl.args[0]);
    const std::optional<double> el = ParseNumber(cl.args[1]);
    if (!az || !el) {
      r.code = kRigEinval;
      return r;
    }
    r.azimuth = *az;
    r.elevation = *el;
  }
  r.op = command->op;
  return r;
}

}  // namespace zazo::zazod
