#include "host/zazod/hamlib/rigctld_request.h"

#include <array>
#include <cmath>
#include <optional>

#include "host/zazod/hamlib/hamlib_reply.h"
#include "host/zazod/hamlib/number_parse.h"
#include "host/zazod/hamlib/radio_band.h"
#include "host/zazod/hamlib/radio_mode.h"

namespace zazo::zazod {
namespace {

constexpr RigctldRequest::Op kUnsupported = RigctldRequest::Op::kRefused;

struct CommandSpec {
  char short_name;  // 0: long form only; bytes above 0x7f as hamlib numbers them
  std::string_view long_name;
  int arg_count;  // -1: not checked (unsupported commands)
  RigctldRequest::Op op;
};

constexpr char Byte(unsigned v) { return static_cast<char>(v); }

// The rigctld commands of hamlib 4.5 that clients send. Those marked
// kUnsupported exist in hamlib but have nothing behind them on these radios
// (no PTT, levels, memories, ...): they get -11 rather than silence.
constexpr std::array kCommands = {
    CommandSpec{'F', "set_freq", 1, RigctldRequest::Op::kSetFreq},
    CommandSpec{'f', "get_freq", 0, RigctldRequest::Op::kGetFreq},
    CommandSpec{'M', "set_mode", 2, RigctldRequest::Op::kSetMode},
    CommandSpec{'m', "get_mode", 0, RigctldRequest::Op::kGetMode},
    CommandSpec{'I', "set_split_freq", 1, RigctldRequest::Op::kSetSplitFreq},
    CommandSpec{'i', "get_split_freq", 0, RigctldRequest::Op::kGetSplitFreq},
    CommandSpec{'X', "set_split_mode", 2, RigctldRequest::Op::kSetSplitMode},
    CommandSpec{'x', "get_split_mode", 0, RigctldRequest::Op::kGetSplitMode},
    CommandSpec{'S', "set_split_vfo", 2, RigctldRequest::Op::kSetSplitVfo},
    CommandSpec{'s', "get_split_vfo", 0, RigctldRequest::Op::kGetSplitVfo},
    CommandSpec{'V', "set_vfo", 1, RigctldRequest::Op::kSetVfo},
    CommandSpec{'v', "get_vfo", 0, RigctldRequest::Op::kGetVfo},
    CommandSpec{'_', "get_info", 0, RigctldRequest::Op::kGetInfo},
    CommandSpec{0, "chk_vfo", 0, RigctldRequest::Op::kChkVfo},
    CommandSpec{0, "dump_state", 0, RigctldRequest::Op::kDumpState},
    CommandSpec{Byte(0x88), "get_powerstat", 0, RigctldRequest::Op::kGetPowerstat},
    CommandSpec{Byte(0x87), "set_powerstat", 1, RigctldRequest::Op::kSetPowerstat},
    CommandSpec{0, "get_lock_mode", 0, RigctldRequest::Op::kGetLockMode},
    CommandSpec{'q', "quit", 0, RigctldRequest::Op::kQuit},
    CommandSpec{'Q', "quit", 0, RigctldRequest::Op::kQuit},
    CommandSpec{'T', "set_ptt", -1, kUnsupported},
    CommandSpec{'t', "get_ptt", -1, kUnsupported},
    CommandSpec{Byte(0x8b), "get_dcd", -1, kUnsupported},
    CommandSpec{'L', "set_level", -1, kUnsupported},
    CommandSpec{'l', "get_level", -1, kUnsupported},
    CommandSpec{'U', "set_func", -1, kUnsupported},
    CommandSpec{'u', "get_func", -1, kUnsupported},
    CommandSpec{'P', "set_parm", -1, kUnsupported},
    CommandSpec{'p', "get_parm", -1, kUnsupported},
    CommandSpec{'G', "vfo_op", -1, kUnsupported},
    CommandSpec{'g', "scan", -1, kUnsupported},
    CommandSpec{'A', "set_trn", -1, kUnsupported},
    CommandSpec{'a', "get_trn", -1, kUnsupported},
    CommandSpec{'R', "set_rptr_shift", -1, kUnsupported},
    CommandSpec{'r', "get_rptr_shift", -1, kUnsupported},
    CommandSpec{'O', "set_rptr_offs", -1, kUnsupported},
    CommandSpec{'o', "get_rptr_offs", -1, kUnsupported},
    CommandSpec{'C', "set_ctcss_tone", -1, kUnsupported},
    CommandSpec{'c', "get_ctcss_tone", -1, kUnsupported},
    CommandSpec{'D', "set_dcs_code", -1, kUnsupported},
    CommandSpec{'d', "get_dcs_code", -1, kUnsupported},
    CommandSpec{'N', "set_ts", -1, kUnsupported},
    CommandSpec{'n', "get_ts", -1, kUnsupported},
    CommandSpec{'J', "set_rit", -1, kUnsupported},
    CommandSpec{'j', "get_rit", -1, kUnsupported},
    CommandSpec{'Z', "set_xit", -1, kUnsupported},
    CommandSpec{'z', "get_xit", -1, kUnsupported},
    CommandSpec{'Y', "set_ant", -1, kUnsupported},
    CommandSpec{'y', "get_ant", -1, kUnsupported},
    CommandSpec{'E', "set_mem", -1, kUnsupported},
    CommandSpec{'e', "get_mem", -1, kUnsupported},
    CommandSpec{'H', "set_channel", -1, kUnsupported},
    CommandSpec{'h', "get_channel", -1, kUnsupported},
    CommandSpec{'B', "set_bank", -1, kUnsupported},
    CommandSpec{'K', "set_split_freq_mode", -1, kUnsupported},
    CommandSpec{'k', "get_split_freq_mode", -1, kUnsupported},
    CommandSpec{'w', "send_cmd", -1, kUnsupported},
    CommandSpec{'b', "send_morse", -1, kUnsupported},
    CommandSpec{'1', "dump_caps", -1, kUnsupported},
    CommandSpec{'2', "power2mW", -1, kUnsupported},
    CommandSpec{'4', "mW2power", -1, kUnsupported},
    CommandSpec{0, "get_vfo_info", -1, kUnsupported},
    CommandSpec{0, "get_rig_info", -1, kUnsupported},
    CommandSpec{0, "set_lock_mode", -1, kUnsupported},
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

// VFO names hamlib's rigctld accepts; the NET client and Gpredict use VFOA,
// VFOB, Main, Sub (and currVFO).
}  // namespace

const std::string_view kVfoNames[16] = {"VFOA",  "VFOB", "VFOC", "currVFO", "VFO",   "MEM",
                                        "Main",  "Sub",  "TX",   "RX",      "MainA", "MainB",
                                        "MainC", "SubA", "SubB", "SubC"};

namespace {

bool IsVfo(std::string_view name) {
  for (std::string_view v : kVfoNames) {
    if (v == name) return true;
  }
  return false;
}

// A frequency argument: a number of Hz that fits the driver's 32 bits.
// Fractions are dropped, as hamlib's daemon does.
std::optional<std::uint32_t> ParseHz(std::string_view token) {
  std::optional<double> v = ParseNumber(token);
  if (!v || *v < 0 || *v > 4294967295.0) return std::nullopt;
  return static_cast<std::uint32_t>(std::floor(*v));
}

}  // namespace

RigctldRequest ParseRigctldLine(std::string_view line) {
  using Op = RigctldRequest::Op;
  RigctldRequest r;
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
  auto refuse = [&r] {
    r.op = Op::kRefused;
    r.code = kRigEinval;
    return r;
  };
  // "M ?", "X ?" and "V ?" list the tokens instead of setting anything.
  if ((command->op == Op::kSetMode || command->op == Op::kSetSplitMode ||
       command->op == Op::kSetVfo) &&
      cl.args.size() == 1 && cl.args[0] == "?") {
    r.op = command->op == Op::kSetVfo ? Op::kListVfos : Op::kListModes;
    return r;
  }
  if (static_cast<int>(cl.args.size()) != command->arg_count || cl.args.overflowed()) {
    return refuse();
  }
  switch (command->op) {
    case Op::kSetFreq:
    case Op::kSetSplitFreq: {
      const std::optional<std::uint32_t> hz = ParseHz(cl.args[0]);
      if (!hz) return refuse();
      r.hz = *hz;
      if (!BandOf(*hz)) {
        r.outside_bands = true;
        return refuse();
      }
      break;
    }
    case Op::kSetMode:
    case Op::kSetSplitMode: {
      const std::optional<long long> passband = ParseInteger(cl.args[1]);
      if (!passband || *passband > 1'000'000 || *passband < -1 || !NormalPassband(cl.args[0])) {
        return refuse();
      }
      r.mode = cl.args[0];
      r.passband = static_cast<long>(*passband);
      break;
    }
    case Op::kSetSplitVfo: {
      const std::optional<long long> split = ParseInteger(cl.args[0]);
      if (!split || (*split != 0 && *split != 1) || !IsVfo(cl.args[1])) return refuse();
      r.on = *split == 1;
      r.vfo = cl.args[1];
      break;
    }
    case Op::kSetVfo:
      if (!IsVfo(cl.args[0])) return refuse();
      r.vfo = cl.args[0];
      break;
    case Op::kSetPowerstat: {
      const std::optional<long long> on = ParseInteger(cl.args[0]);
      if (!on || (*on != 0 && *on != 1)) return refuse();
      r.on = *on == 1;
      break;
    }
    default:
      break;
  }
  r.op = command->op;
  return r;
}

}  // namespace zazo::zazod
