#include "host/zazod/hamlib/rigctld_protocol.h"

#include <array>
#include <cmath>
#include <string>

#include "host/zazod/hamlib/command_line.h"
#include "host/zazod/hamlib/hamlib_reply.h"
#include "host/zazod/hamlib/number_parse.h"
#include "host/zazod/hamlib/radio_band.h"
#include "host/zazod/hamlib/radio_mode.h"

namespace zazo::zazod {
namespace {

enum class Op {
  kSetFreq,
  kGetFreq,
  kSetMode,
  kGetMode,
  kSetSplitFreq,
  kGetSplitFreq,
  kSetSplitMode,
  kGetSplitMode,
  kSetSplitVfo,
  kGetSplitVfo,
  kSetVfo,
  kGetVfo,
  kGetInfo,
  kChkVfo,
  kDumpState,
  kGetPowerstat,
  kSetPowerstat,
  kGetLockMode,
  kQuit,
  kUnsupported,
};

struct CommandSpec {
  char short_name;  // 0: long form only; bytes above 0x7f as hamlib numbers them
  std::string_view long_name;
  int arg_count;  // -1: not checked (unsupported commands)
  Op op;
};

constexpr char Byte(unsigned v) { return static_cast<char>(v); }

// The rigctld commands of hamlib 4.5 that clients send. Those marked
// kUnsupported exist in hamlib but have nothing behind them on these radios
// (no PTT, levels, memories, ...): they get -11 rather than silence.
constexpr std::array kCommands = {
    CommandSpec{'F', "set_freq", 1, Op::kSetFreq},
    CommandSpec{'f', "get_freq", 0, Op::kGetFreq},
    CommandSpec{'M', "set_mode", 2, Op::kSetMode},
    CommandSpec{'m', "get_mode", 0, Op::kGetMode},
    CommandSpec{'I', "set_split_freq", 1, Op::kSetSplitFreq},
    CommandSpec{'i', "get_split_freq", 0, Op::kGetSplitFreq},
    CommandSpec{'X', "set_split_mode", 2, Op::kSetSplitMode},
    CommandSpec{'x', "get_split_mode", 0, Op::kGetSplitMode},
    CommandSpec{'S', "set_split_vfo", 2, Op::kSetSplitVfo},
    CommandSpec{'s', "get_split_vfo", 0, Op::kGetSplitVfo},
    CommandSpec{'V', "set_vfo", 1, Op::kSetVfo},
    CommandSpec{'v', "get_vfo", 0, Op::kGetVfo},
    CommandSpec{'_', "get_info", 0, Op::kGetInfo},
    CommandSpec{0, "chk_vfo", 0, Op::kChkVfo},
    CommandSpec{0, "dump_state", 0, Op::kDumpState},
    CommandSpec{Byte(0x88), "get_powerstat", 0, Op::kGetPowerstat},
    CommandSpec{Byte(0x87), "set_powerstat", 1, Op::kSetPowerstat},
    CommandSpec{0, "get_lock_mode", 0, Op::kGetLockMode},
    CommandSpec{'q', "quit", 0, Op::kQuit},
    CommandSpec{'Q', "quit", 0, Op::kQuit},
    CommandSpec{'T', "set_ptt", -1, Op::kUnsupported},
    CommandSpec{'t', "get_ptt", -1, Op::kUnsupported},
    CommandSpec{Byte(0x8b), "get_dcd", -1, Op::kUnsupported},
    CommandSpec{'L', "set_level", -1, Op::kUnsupported},
    CommandSpec{'l', "get_level", -1, Op::kUnsupported},
    CommandSpec{'U', "set_func", -1, Op::kUnsupported},
    CommandSpec{'u', "get_func", -1, Op::kUnsupported},
    CommandSpec{'P', "set_parm", -1, Op::kUnsupported},
    CommandSpec{'p', "get_parm", -1, Op::kUnsupported},
    CommandSpec{'G', "vfo_op", -1, Op::kUnsupported},
    CommandSpec{'g', "scan", -1, Op::kUnsupported},
    CommandSpec{'A', "set_trn", -1, Op::kUnsupported},
    CommandSpec{'a', "get_trn", -1, Op::kUnsupported},
    CommandSpec{'R', "set_rptr_shift", -1, Op::kUnsupported},
    CommandSpec{'r', "get_rptr_shift", -1, Op::kUnsupported},
    CommandSpec{'O', "set_rptr_offs", -1, Op::kUnsupported},
    CommandSpec{'o', "get_rptr_offs", -1, Op::kUnsupported},
    CommandSpec{'C', "set_ctcss_tone", -1, Op::kUnsupported},
    CommandSpec{'c', "get_ctcss_tone", -1, Op::kUnsupported},
    CommandSpec{'D', "set_dcs_code", -1, Op::kUnsupported},
    CommandSpec{'d', "get_dcs_code", -1, Op::kUnsupported},
    CommandSpec{'N', "set_ts", -1, Op::kUnsupported},
    CommandSpec{'n', "get_ts", -1, Op::kUnsupported},
    CommandSpec{'J', "set_rit", -1, Op::kUnsupported},
    CommandSpec{'j', "get_rit", -1, Op::kUnsupported},
    CommandSpec{'Z', "set_xit", -1, Op::kUnsupported},
    CommandSpec{'z', "get_xit", -1, Op::kUnsupported},
    CommandSpec{'Y', "set_ant", -1, Op::kUnsupported},
    CommandSpec{'y', "get_ant", -1, Op::kUnsupported},
    CommandSpec{'E', "set_mem", -1, Op::kUnsupported},
    CommandSpec{'e', "get_mem", -1, Op::kUnsupported},
    CommandSpec{'H', "set_channel", -1, Op::kUnsupported},
    CommandSpec{'h', "get_channel", -1, Op::kUnsupported},
    CommandSpec{'B', "set_bank", -1, Op::kUnsupported},
    CommandSpec{'K', "set_split_freq_mode", -1, Op::kUnsupported},
    CommandSpec{'k', "get_split_freq_mode", -1, Op::kUnsupported},
    CommandSpec{'w', "send_cmd", -1, Op::kUnsupported},
    CommandSpec{'b', "send_morse", -1, Op::kUnsupported},
    CommandSpec{'1', "dump_caps", -1, Op::kUnsupported},
    CommandSpec{'2', "power2mW", -1, Op::kUnsupported},
    CommandSpec{'4', "mW2power", -1, Op::kUnsupported},
    CommandSpec{0, "get_vfo_info", -1, Op::kUnsupported},
    CommandSpec{0, "get_rig_info", -1, Op::kUnsupported},
    CommandSpec{0, "set_lock_mode", -1, Op::kUnsupported},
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
constexpr std::string_view kVfoNames[] = {"VFOA",  "VFOB", "VFOC", "currVFO", "VFO",   "MEM",
                                          "Main",  "Sub",  "TX",   "RX",      "MainA", "MainB",
                                          "MainC", "SubA", "SubB", "SubC"};

bool IsVfo(std::string_view name) {
  for (std::string_view v : kVfoNames) {
    if (v == name) return true;
  }
  return false;
}

std::string VfoList() {
  std::string out;
  for (std::string_view v : kVfoNames) {
    out.append(v);
    out.push_back(' ');
  }
  return out;
}

std::string ModeList() {
  std::string out;
  for (std::string_view m : kModeTokens) {
    out.append(m);
    out.push_back(' ');
  }
  return out;
}

// A frequency argument: a number of Hz that fits the driver's 32 bits.
// Fractions are dropped, as hamlib's daemon does.
std::optional<std::uint32_t> ParseHz(std::string_view token) {
  std::optional<double> v = ParseNumber(token);
  if (!v || *v < 0 || *v > 4294967295.0) return std::nullopt;
  return static_cast<std::uint32_t>(std::floor(*v));
}

std::string ModeToken(const std::optional<RadioMode>& m) { return m ? m->token : "None"; }
std::string Passband(const std::optional<RadioMode>& m) {
  return std::to_string(m ? m->passband : 0);
}

// Ranges: the four bands, modes FM|USB|LSB|CW (0x2e), VFO A|B, antenna 1.
// Filters: each mode's normal width first, then the narrow one.
constexpr std::string_view kDumpStateLines =
    "1\n"
    "2\n"
    "0\n"
    "144000000.000000 148000000.000000 0x2e -1 -1 0x3 0x1\n"
    "420000000.000000 450000000.000000 0x2e -1 -1 0x3 0x1\n"
    "1240000000.000000 1300000000.000000 0x2e -1 -1 0x3 0x1\n"
    "2300000000.000000 2450000000.000000 0x2e -1 -1 0x3 0x1\n"
    "0 0 0 0 0 0 0\n"
    "144000000.000000 148000000.000000 0x2e -1 -1 0x3 0x1\n"
    "420000000.000000 450000000.000000 0x2e -1 -1 0x3 0x1\n"
    "1240000000.000000 1300000000.000000 0x2e -1 -1 0x3 0x1\n"
    "2300000000.000000 2450000000.000000 0x2e -1 -1 0x3 0x1\n"
    "0 0 0 0 0 0 0\n"
    "0x2e 1\n"
    "0 0\n"
    "0x20 15000\n"
    "0x20 10000\n"
    "0xc 2400\n"
    "0x2 500\n"
    "0x2 250\n"
    "0 0\n"
    "0\n"
    "0\n"
    "0\n"
    "0\n"
    "\n"
    "\n"
    "0\n"
    "0\n"
    "0\n"
    "0\n"
    "0\n"
    "0\n";
// Advertising FREQ|MODE as targetable keeps NET rigctl from swapping VFOs
// on every open.
constexpr std::string_view kDumpStateKeys = "targetable_vfo=0x3\ndone\n";

}  // namespace

std::string_view RigDumpState() {
  static const std::string block = std::string(kDumpStateLines) + std::string(kDumpStateKeys);
  return block;
}

LineReply RigctldSession::HandleLine(std::string_view line) {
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

  // "M ?", "X ?" and "V ?" list the tokens instead of setting anything.
  if ((command->op == Op::kSetMode || command->op == Op::kSetSplitMode ||
       command->op == Op::kSetVfo) &&
      cl.args.size() == 1 && cl.args[0] == "?") {
    std::string list = command->op == Op::kSetVfo ? VfoList() : ModeList();
    if (cl.prefix == 0) return {list + "\n" + Rprt(kRigOk)};
    return reply(kRigOk, {{command->op == Op::kSetVfo ? "VFO" : "Mode", list}});
  }
  if (static_cast<int>(cl.args.size()) != command->arg_count) return reply(kRigEinval);

  switch (command->op) {
    case Op::kSetFreq:
    case Op::kSetSplitFreq: {
      std::optional<std::uint32_t> hz = ParseHz(cl.args[0]);
      if (!hz) return reply(kRigEinval);
      if (!BandOf(*hz)) {
        log_.Line("radio: " + std::string(command->long_name) + " " + std::to_string(*hz) +
                  " Hz refused: no radio band (144, 430, 1200, 2400 MHz) holds it");
        return reply(kRigEinval);
      }
      return reply(command->op == Op::kSetFreq ? radio_.SetMainFrequency(*hz)
                                               : radio_.SetSplitFrequency(*hz));
    }
    case Op::kGetFreq:
      return reply(kRigOk, {{"Frequency", std::to_string(radio_.main_frequency())}});
    case Op::kGetSplitFreq:
      return reply(kRigOk, {{"TX Frequency", std::to_string(radio_.split_frequency())}});
    case Op::kSetMode:
    case Op::kSetSplitMode: {
      std::optional<long long> passband = ParseInteger(cl.args[1]);
      if (!passband || *passband > 1'000'000) return reply(kRigEinval);
      std::optional<RadioMode> current =
          command->op == Op::kSetMode ? radio_.main_mode() : radio_.split_mode();
      std::optional<RadioMode> mode =
          ResolveMode(cl.args[0], static_cast<long>(*passband), current);
      if (!mode) return reply(kRigEinval);
      return reply(command->op == Op::kSetMode ? radio_.SetMainMode(*mode)
                                               : radio_.SetSplitMode(*mode));
    }
    case Op::kGetMode:
      return reply(kRigOk, {{"Mode", ModeToken(radio_.main_mode())},
                            {"Passband", Passband(radio_.main_mode())}});
    case Op::kGetSplitMode:
      return reply(kRigOk, {{"TX Mode", ModeToken(radio_.split_mode())},
                            {"TX Passband", Passband(radio_.split_mode())}});
    case Op::kSetSplitVfo: {
      std::optional<long long> split = ParseInteger(cl.args[0]);
      if (!split || (*split != 0 && *split != 1) || !IsVfo(cl.args[1])) {
        return reply(kRigEinval);
      }
      return reply(radio_.SetSplit(*split == 1, std::string(cl.args[1])));
    }
    case Op::kGetSplitVfo:
      return reply(kRigOk, {{"Split", radio_.split() ? "1" : "0"}, {"TX VFO", radio_.tx_vfo()}});
    case Op::kSetVfo:
      if (!IsVfo(cl.args[0])) return reply(kRigEinval);
      radio_.SetVfo(std::string(cl.args[0]));
      return reply(kRigOk);
    case Op::kGetVfo:
      return reply(kRigOk, {{"VFO", radio_.vfo()}});
    case Op::kGetInfo:
      return reply(kRigOk, {{"Info", "Zelmoor radios (zazod)"}});
    case Op::kChkVfo:
      // hamlib's own daemon answers the extended form with the bare record.
      return {cl.prefix == 0 ? "0\n" : "ChkVFO: 0\n"};
    case Op::kDumpState: {
      if (cl.prefix == 0) return {std::string(RigDumpState())};
      const char sep = cl.prefix == '+' ? '\n' : cl.prefix;
      std::string out = "dump_state:";
      out.push_back(sep);
      std::string_view lines = kDumpStateLines;
      for (char c : lines) out.push_back(c == '\n' ? sep : c);
      out += Rprt(kRigOk);
      return {out};
    }
    case Op::kGetPowerstat:
      // Always on: hamlib's NET rigctl skips every command of a rig it
      // believes off; the radios open on the next frequency anyway.
      return reply(kRigOk, {{"Power Status", "1"}});
    case Op::kSetPowerstat: {
      std::optional<long long> on = ParseInteger(cl.args[0]);
      if (!on || (*on != 0 && *on != 1)) return reply(kRigEinval);
      if (*on == 0) radio_.Close();
      return reply(kRigOk);
    }
    case Op::kGetLockMode:
      return reply(kRigOk, {{"Locked", "0"}});
    case Op::kQuit:
      return {Rprt(kRigOk), true};
    case Op::kUnsupported:
      break;
  }
  return reply(kRigEnavail);
}

}  // namespace zazo::zazod
