#include "host/zazod/hamlib/rotctld_protocol.h"

#include <array>
#include <cstdio>

#include "host/zazod/hamlib/command_line.h"
#include "host/zazod/hamlib/hamlib_reply.h"
#include "host/zazod/hamlib/number_parse.h"
#include "zazo/zazo.h"

namespace zazo::zazod {
namespace {

enum class Op {
  kGetPos,
  kSetPos,
  kStop,
  kPark,
  kGetInfo,
  kGetStatus,
  kDumpState,
  kQuit,
  kUnsupported,
};

struct CommandSpec {
  char short_name;  // 0: long form only
  std::string_view long_name;
  int arg_count;  // -1: any (unsupported commands are not checked)
  Op op;
};

// The rotctld commands of hamlib 4.5. Those below kUnsupported exist in
// hamlib but have nothing behind them on this rotor.
constexpr std::array kCommands = {
    CommandSpec{'p', "get_pos", 0, Op::kGetPos},
    CommandSpec{'P', "set_pos", 2, Op::kSetPos},
    CommandSpec{'S', "stop", 0, Op::kStop},
    CommandSpec{'K', "park", 0, Op::kPark},
    CommandSpec{'_', "get_info", 0, Op::kGetInfo},
    CommandSpec{'s', "get_status", 0, Op::kGetStatus},
    CommandSpec{0, "dump_state", 0, Op::kDumpState},
    CommandSpec{'q', "quit", 0, Op::kQuit},
    CommandSpec{'Q', "quit", 0, Op::kQuit},
    CommandSpec{'M', "move", -1, Op::kUnsupported},
    CommandSpec{'R', "reset", -1, Op::kUnsupported},
    CommandSpec{'1', "dump_caps", -1, Op::kUnsupported},
    CommandSpec{'C', "set_conf", -1, Op::kUnsupported},
    CommandSpec{'V', "set_level", -1, Op::kUnsupported},
    CommandSpec{'v', "get_level", -1, Op::kUnsupported},
    CommandSpec{'U', "set_func", -1, Op::kUnsupported},
    CommandSpec{'u', "get_func", -1, Op::kUnsupported},
    CommandSpec{'X', "set_parm", -1, Op::kUnsupported},
    CommandSpec{'x', "get_parm", -1, Op::kUnsupported},
    CommandSpec{'w', "send_cmd", -1, Op::kUnsupported},
    CommandSpec{'L', "lonlat2loc", -1, Op::kUnsupported},
    CommandSpec{'l', "loc2lonlat", -1, Op::kUnsupported},
    CommandSpec{'D', "dms2dec", -1, Op::kUnsupported},
    CommandSpec{'d', "dec2dms", -1, Op::kUnsupported},
    CommandSpec{'E', "dmmm2dec", -1, Op::kUnsupported},
    CommandSpec{'e', "dec2dmmm", -1, Op::kUnsupported},
    CommandSpec{'B', "qrb", -1, Op::kUnsupported},
    CommandSpec{'A', "a_sp2a_lp", -1, Op::kUnsupported},
    CommandSpec{'a', "d_sp2d_lp", -1, Op::kUnsupported},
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

std::string Degrees(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.2f", value);
  return text;
}

std::string Limit(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.6f", value);
  return text;
}

std::string StatusText(std::uint16_t status, bool tracking) {
  std::string out = tracking ? "TRACKING" : "IDLE";
  if (status & STALL_AZIM) out += " STALL_AZIM";
  if (status & STALL_ELEV) out += " STALL_ELEV";
  return out;
}

std::string DumpState(char prefix, const RotorConfig& c) {
  if (prefix == 0) {
    // What hamlib's NET rotctl reads on open: version 1 means key=value lines
    // up to "done"; the client checks P against these limits itself.
    return "1\n1\nmin_az=" + Limit(c.min_az) + "\nmax_az=" + Limit(c.max_az) +
           "\nmin_el=" + Limit(c.min_el) + "\nmax_el=" + Limit(c.max_el) +
           "\nsouth_zero=0\nrot_type=AzEl\ndone\n";
  }
  const char sep = prefix == '+' ? '\n' : prefix;
  std::string out = "dump_state:";
  out += sep;
  auto record = [&](const std::string& text) {
    out += text;
    out += sep;
  };
  record("rotctld Protocol Ver: 1");
  record("Rotor Model: 1");
  record("Minimum Azimuth: " + Limit(c.min_az));
  record("Maximum Azimuth: " + Limit(c.max_az));
  record("Minimum Elevation: " + Limit(c.min_el));
  record("Maximum Elevation: " + Limit(c.max_el));
  record("South Zero: 0");
  record("rot_type=AzEl");
  record("done");
  out += Rprt(kRigOk);
  return out;
}

}  // namespace

LineReply RotctldSession::HandleLine(std::string_view line) {
  CommandLine cl = SplitCommandLine(line);
  if (cl.kind == CommandLine::Kind::kNone) return {};
  if (cl.kind == CommandLine::Kind::kInvalid) return {Rprt(kRigEinval), false, kRigEinval};

  const CommandSpec* command = Find(cl);
  if (command == nullptr) {
    return {FormatReply(cl.prefix, cl.name, cl.args, kRigEnimpl), false, kRigEnimpl};
  }
  auto reply = [&](int code, std::initializer_list<ReplyValue> values = {}) {
    return LineReply{FormatReply(cl.prefix, command->long_name, cl.args, code, values), false,
                     code};
  };
  if (command->op == Op::kUnsupported) return reply(kRigEnavail);
  if (static_cast<int>(cl.args.size()) != command->arg_count) return reply(kRigEinval);

  const RotorConfig& config = rotor_.config();
  switch (command->op) {
    case Op::kGetPos: {
      RotorService::Position p = rotor_.GetPosition();
      return reply(kRigOk, {{"Azimuth", Degrees(p.azimuth)}, {"Elevation", Degrees(p.elevation)}});
    }
    case Op::kSetPos: {
      std::optional<double> az = ParseNumber(cl.args[0]);
      std::optional<double> el = ParseNumber(cl.args[1]);
      if (!az || !el || *az < config.min_az || *az > config.max_az || *el < config.min_el ||
          *el > config.max_el) {
        return reply(kRigEinval);
      }
      // A target nothing can reach is refused, not acknowledged.
      if (!rotor_.Fault().empty()) return reply(kRigErjcted);
      rotor_.SetTarget(id_, *az, *el);
      return reply(kRigOk);
    }
    case Op::kStop:
      rotor_.Stop(id_);
      return reply(kRigOk);
    case Op::kPark:
      if (!rotor_.Fault().empty()) return reply(kRigErjcted);
      rotor_.Park(id_);
      return reply(kRigOk);
    case Op::kGetInfo:
      return reply(kRigOk, {{"Info", "Zelmoor rotor (zazod)"}});
    case Op::kGetStatus: {
      // Neither IDLE nor TRACKING is true of a rotor that cannot move.
      if (!rotor_.Fault().empty()) return reply(kRigErjcted);
      RotorService::Position p = rotor_.GetPosition();
      return reply(kRigOk, {{"Status", StatusText(p.status, rotor_.tracking())}});
    }
    case Op::kDumpState:
      return {DumpState(cl.prefix, config)};
    case Op::kQuit:
      return {"", true};
    case Op::kUnsupported:
      break;
  }
  return reply(kRigEnavail);
}

}  // namespace zazo::zazod
