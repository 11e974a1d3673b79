#include "host/zazod/hamlib/rotctld_request.h"

#include <array>

#include "host/zazod/hamlib/hamlib_reply.h"
#include "host/zazod/hamlib/number_parse.h"

namespace zazo::zazod {
namespace {

constexpr RotctldRequest::Op kUnsupported = RotctldRequest::Op::kRefused;

struct CommandSpec {
  char short_name;  // 0: long form only
  std::string_view long_name;
  int arg_count;          // -1: any (unsupported commands are not checked)
  RotctldRequest::Op op;  // kRefused: known to hamlib, not available here
};

// The rotctld commands of hamlib 4.5. Those marked kUnsupported exist in
// hamlib but have nothing behind them on this rotor.
constexpr std::array kCommands = {
    CommandSpec{'p', "get_pos", 0, RotctldRequest::Op::kGetPos},
    CommandSpec{'P', "set_pos", 2, RotctldRequest::Op::kSetPos},
    CommandSpec{'S', "stop", 0, RotctldRequest::Op::kStop},
    CommandSpec{'K', "park", 0, RotctldRequest::Op::kPark},
    CommandSpec{'_', "get_info", 0, RotctldRequest::Op::kGetInfo},
    CommandSpec{'s', "get_status", 0, RotctldRequest::Op::kGetStatus},
    CommandSpec{0, "dump_state", 0, RotctldRequest::Op::kDumpState},
    CommandSpec{'q', "quit", 0, RotctldRequest::Op::kQuit},
    CommandSpec{'Q', "quit", 0, RotctldRequest::Op::kQuit},
    CommandSpec{'M', "move", -1, kUnsupported},
    CommandSpec{'R', "reset", -1, kUnsupported},
    CommandSpec{'1', "dump_caps", -1, kUnsupported},
    CommandSpec{'C', "set_conf", -1, kUnsupported},
    CommandSpec{'V', "set_level", -1, kUnsupported},
    CommandSpec{'v', "get_level", -1, kUnsupported},
    CommandSpec{'U', "set_func", -1, kUnsupported},
    CommandSpec{'u', "get_func", -1, kUnsupported},
    CommandSpec{'X', "set_parm", -1, kUnsupported},
    CommandSpec{'x', "get_parm", -1, kUnsupported},
    CommandSpec{'w', "send_cmd", -1, kUnsupported},
    CommandSpec{'L', "lonlat2loc", -1, kUnsupported},
    CommandSpec{'l', "loc2lonlat", -1, kUnsupported},
    CommandSpec{'D', "dms2dec", -1, kUnsupported},
    CommandSpec{'d', "dec2dms", -1, kUnsupported},
    CommandSpec{'E', "dmmm2dec", -1, kUnsupported},
    CommandSpec{'e', "dec2dmmm", -1, kUnsupported},
    CommandSpec{'B', "qrb", -1, kUnsupported},
    CommandSpec{'A', "a_sp2a_lp", -1, kUnsupported},
    CommandSpec{'a', "d_sp2d_lp", -1, kUnsupported},
};

const CommandSpec* Find(const CommandLine& cl) {
  for (const CommandSpec& c : kCommands) {
    if (cl.long_form ? c.long_name == cl.name
                     : (c.short_name != 0 && cl.name.size() == 1 && cl.name[0] == c.short_name)) {
      return &c;
    }
  }
  return nullptr;
}

}  // namespace

RotctldRequest ParseRotctldLine(std::string_view line) {
  using Op = RotctldRequest::Op;
  RotctldRequest r;
  const CommandLine cl = SplitCommandLine(line);
  if (cl.kind == CommandLine::Kind::kNone) return r;
  r.op = Op::kRefused;
  if (cl.kind == CommandLine::Kind::kInvalid) {
    r.code = kRigEinval;  // answered with the bare code: the line is not echoed
    return r;
  }
  r.prefix = cl.prefix;
  r.args = cl.args;
  const CommandSpec* command = Find(cl);
  if (command == nullptr) {
    r.long_name = cl.name;
    r.code = kRigEnimpl;
    return r;
  }
  r.long_name = command->long_name;
  if (command->op == Op::kRefused) {
    r.code = kRigEnavail;
    return r;
  }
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
