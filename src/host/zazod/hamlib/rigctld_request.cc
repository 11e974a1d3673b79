/*
 * Parses one rigctld line into a RigctldRequest and checks its arguments before any radio is
 * involved. ParseRigctldLine leaves the split and the table lookup to BeginRequest, then checks
 * the argument count and the values by command, and sets the final op last. kCommands supplies the
 * names, counts and ops, while the VFO tables and the small helpers judge single arguments. The
 * result holds views into the line as well as into static tables, so the line must outlive any use
 * of its arguments and mode.
 */
#include "host/zazod/hamlib/rigctld_request.h"

#include <array>
#include <cmath>
#include <optional>

#include "host/common/number_parse.h"
#include "host/common/radio_band.h"
#include "host/zazod/driver/radio_mode.h"
#include "host/zazod/hamlib/command_table.h"
#include "host/zazod/hamlib/hamlib_reply.h"

namespace zazo::zazod {
namespace {

// BeginRequest returns as soon as it meets this op in a row, so the arguments of such a command
// are not looked at, and its count of -1 is never compared.
constexpr RigctldRequest::Op kUnsupported = RigctldRequest::Op::kRefused;

using Command = CommandSpec<RigctldRequest::Op>;

// Where char is signed, 0x8b becomes -117. The byte received from the client has the same value as
// a char, so the comparison in FindCommand matches; comparing with the plain integer 0x8b would
// not.
constexpr char Byte(unsigned v) { return static_cast<char>(v); }

// Every rigctld command of hamlib 4.5.4, with the single byte its table
// gives the long-form-only ones (Gpredict sends 0x8b for get_dcd). Those
// marked kUnsupported have nothing behind them on these radios (no PTT,
// levels, memories, ...): they get -11 rather than silence or -4.
constexpr std::array kCommands = {
    Command{'F', "set_freq", 1, RigctldRequest::Op::kSetFreq},
    Command{'f', "get_freq", 0, RigctldRequest::Op::kGetFreq},
    Command{'M', "set_mode", 2, RigctldRequest::Op::kSetMode},
    Command{'m', "get_mode", 0, RigctldRequest::Op::kGetMode},
    Command{'I', "set_split_freq", 1, RigctldRequest::Op::kSetSplitFreq},
    Command{'i', "get_split_freq", 0, RigctldRequest::Op::kGetSplitFreq},
    Command{'X', "set_split_mode", 2, RigctldRequest::Op::kSetSplitMode},
    Command{'x', "get_split_mode", 0, RigctldRequest::Op::kGetSplitMode},
    Command{'K', "set_split_freq_mode", 3, RigctldRequest::Op::kSetSplitFreqMode},
    Command{'k', "get_split_freq_mode", 0, RigctldRequest::Op::kGetSplitFreqMode},
    Command{'S', "set_split_vfo", 2, RigctldRequest::Op::kSetSplitVfo},
    Command{'s', "get_split_vfo", 0, RigctldRequest::Op::kGetSplitVfo},
    Command{'V', "set_vfo", 1, RigctldRequest::Op::kSetVfo},
    Command{'v', "get_vfo", 0, RigctldRequest::Op::kGetVfo},
    Command{'_', "get_info", 0, RigctldRequest::Op::kGetInfo},
    Command{Byte(0xf0), "chk_vfo", 0, RigctldRequest::Op::kChkVfo},
    Command{Byte(0x8f), "dump_state", 0, RigctldRequest::Op::kDumpState},
    Command{Byte(0x88), "get_powerstat", 0, RigctldRequest::Op::kGetPowerstat},
    Command{Byte(0x87), "set_powerstat", 1, RigctldRequest::Op::kSetPowerstat},
    Command{Byte(0xa3), "get_lock_mode", 0, RigctldRequest::Op::kGetLockMode},
    Command{'q', "quit", 0, RigctldRequest::Op::kQuit},
    Command{'Q', "quit", 0, RigctldRequest::Op::kQuit},
    Command{'N', "set_ts", -1, kUnsupported},
    Command{'n', "get_ts", -1, kUnsupported},
    Command{'L', "set_level", -1, kUnsupported},
    Command{'l', "get_level", -1, kUnsupported},
    Command{'U', "set_func", -1, kUnsupported},
    Command{'u', "get_func", -1, kUnsupported},
    Command{'P', "set_parm", -1, kUnsupported},
    Command{'p', "get_parm", -1, kUnsupported},
    Command{'G', "vfo_op", -1, kUnsupported},
    Command{'g', "scan", -1, kUnsupported},
    Command{'A', "set_trn", -1, kUnsupported},
    Command{'a', "get_trn", -1, kUnsupported},
    Command{'R', "set_rptr_shift", -1, kUnsupported},
    Command{'r', "get_rptr_shift", -1, kUnsupported},
    Command{'O', "set_rptr_offs", -1, kUnsupported},
    Command{'o', "get_rptr_offs", -1, kUnsupported},
    Command{'C', "set_ctcss_tone", -1, kUnsupported},
    Command{'c', "get_ctcss_tone", -1, kUnsupported},
    Command{'D', "set_dcs_code", -1, kUnsupported},
    Command{'d', "get_dcs_code", -1, kUnsupported},
    Command{Byte(0x90), "set_ctcss_sql", -1, kUnsupported},
    Command{Byte(0x91), "get_ctcss_sql", -1, kUnsupported},
    Command{Byte(0x92), "set_dcs_sql", -1, kUnsupported},
    Command{Byte(0x93), "get_dcs_sql", -1, kUnsupported},
    Command{'T', "set_ptt", -1, kUnsupported},
    Command{'t', "get_ptt", -1, kUnsupported},
    Command{'E', "set_mem", -1, kUnsupported},
    Command{'e', "get_mem", -1, kUnsupported},
    Command{'H', "set_channel", -1, kUnsupported},
    Command{'h', "get_channel", -1, kUnsupported},
    Command{'B', "set_bank", -1, kUnsupported},
    Command{'J', "set_rit", -1, kUnsupported},
    Command{'j', "get_rit", -1, kUnsupported},
    Command{'Z', "set_xit", -1, kUnsupported},
    Command{'z', "get_xit", -1, kUnsupported},
    Command{'Y', "set_ant", -1, kUnsupported},
    Command{'y', "get_ant", -1, kUnsupported},
    Command{Byte(0x89), "send_dtmf", -1, kUnsupported},
    Command{Byte(0x8a), "recv_dtmf", -1, kUnsupported},
    Command{'*', "reset", -1, kUnsupported},
    Command{'w', "send_cmd", -1, kUnsupported},
    Command{'W', "send_cmd_rx", -1, kUnsupported},
    Command{'b', "send_morse", -1, kUnsupported},
    Command{Byte(0xbb), "stop_morse", -1, kUnsupported},
    Command{Byte(0xbc), "wait_morse", -1, kUnsupported},
    Command{Byte(0x94), "send_voice_mem", -1, kUnsupported},
    Command{Byte(0x8b), "get_dcd", -1, kUnsupported},
    Command{Byte(0x8d), "set_twiddle", -1, kUnsupported},
    Command{Byte(0x8e), "get_twiddle", -1, kUnsupported},
    Command{Byte(0x97), "uplink", -1, kUnsupported},
    Command{Byte(0x95), "set_cache", -1, kUnsupported},
    Command{Byte(0x96), "get_cache", -1, kUnsupported},
    Command{'2', "power2mW", -1, kUnsupported},
    Command{'4', "mW2power", -1, kUnsupported},
    Command{'1', "dump_caps", -1, kUnsupported},
    Command{'3', "dump_conf", -1, kUnsupported},
    Command{Byte(0xf2), "set_vfo_opt", -1, kUnsupported},
    Command{Byte(0xf3), "get_vfo_info", -1, kUnsupported},
    Command{Byte(0xf5), "get_rig_info", -1, kUnsupported},
    Command{Byte(0xf4), "get_vfo_list", -1, kUnsupported},
    Command{Byte(0xf6), "get_modes", -1, kUnsupported},
    Command{Byte(0xf9), "get_clock", -1, kUnsupported},
    Command{Byte(0xf8), "set_clock", -1, kUnsupported},
    Command{Byte(0xf1), "halt", -1, kUnsupported},
    Command{Byte(0x8c), "pause", -1, kUnsupported},
    Command{Byte(0x98), "password", -1, kUnsupported},
    Command{Byte(0xf7), "get_mode_bandwidths", -1, kUnsupported},
    Command{Byte(0xa0), "set_separator", -1, kUnsupported},
    Command{Byte(0xa1), "get_separator", -1, kUnsupported},
    Command{Byte(0xa2), "set_lock_mode", -1, kUnsupported},
    Command{Byte(0xa4), "send_raw", -1, kUnsupported},
};

// VFO names hamlib's rigctld accepts; the NET client and Gpredict use VFOA,
// VFOB, Main, Sub (and currVFO).
}  // namespace

// The names S accepts as its second argument. The set is wider than kVfoChoices: `S 1 VFOC`
// passes, while `V VFOC` is refused.
const std::string_view kVfoNames[16] = {"VFOA",  "VFOB", "VFOC", "currVFO", "VFO",   "MEM",
                                        "Main",  "Sub",  "TX",   "RX",      "MainA", "MainB",
                                        "MainC", "SubA", "SubB", "SubC"};

// The names V accepts and the side each one selects; nullopt leaves the connection's side as it
// is. The order here is the order of the `V ?` reply. The table stands outside the unnamed
// namespace because VfoList in rigctld_protocol.cc reads it.
const VfoChoice kVfoChoices[7] = {
    {"VFOA", RadioSide::kReceive}, {"VFOB", RadioSide::kTransmit}, {"Main", RadioSide::kReceive},
    {"Sub", RadioSide::kTransmit}, {"RX", RadioSide::kReceive},    {"TX", RadioSide::kTransmit},
    {"currVFO", std::nullopt},
};

namespace {

// The match is exact and respects case, so "vfoa" is not found. The pointer leads into the static
// table and is null when no name matches.
const VfoChoice* FindVfoChoice(std::string_view name) {
  for (const VfoChoice& c : kVfoChoices) {
    if (c.name == name) return &c;
  }
  return nullptr;
}

bool IsVfo(std::string_view name) {
  for (std::string_view v : kVfoNames) {
    if (v == name) return true;
  }
  return false;
}

// A frequency argument: a number of Hz that fits the driver's 32 bits.
// Fractions are dropped, as hamlib's daemon does.
std::optional<std::uint32_t> ParseHz(std::string_view token) {
  std::optional<double> v = ParseHamlibNumber(token);
  // The range is tested before the cast because converting a double that does not fit the integer
  // type is undefined. 4294967295 is the largest 32-bit value, and 145800000.7 becomes 145800000.
  if (!v || *v < 0 || *v > 4294967295.0) return std::nullopt;
  return static_cast<std::uint32_t>(std::floor(*v));
}

// A mode token and its passband (-1 keeps the one in force, 0 is the
// mode's normal width), into `r`.
bool ParseModeArgs(std::string_view token, std::string_view passband_text, RigctldRequest& r) {
  const std::optional<long long> passband = ParseInteger(passband_text);
  // A mode name the driver does not know has no normal passband, which is how it is refused here.
  // Nothing is written to `r` until both arguments have passed, and the upper bound also keeps the
  // value within a 32-bit long.
  if (!passband || *passband > 1'000'000 || *passband < -1 || !NormalPassband(token)) {
    return false;
  }
  r.mode = token;
  r.passband = static_cast<long>(*passband);
  return true;
}

}  // namespace

RigctldRequest ParseRigctldLine(std::string_view line) {
  using Op = RigctldRequest::Op;
  RigctldRequest r;
  CommandLine cl;
  const Command* command = BeginRequest(line, kCommands, r, cl);
  // On null `r` is already final: kNone for a blank line, otherwise a refusal with its code set.
  if (command == nullptr) return r;
  // Marks the request as refused but keeps what was filled in before, so the reply can still echo
  // the name and arguments and the log can show the frequency.
  auto refuse = [&r] {
    r.op = Op::kRefused;
    r.code = kRigEinval;
    return r;
  };
  // "M ?", "X ?", "K ?" and "V ?" list the tokens instead of setting
  // anything.
  if ((command->op == Op::kSetMode || command->op == Op::kSetSplitMode ||
       command->op == Op::kSetSplitFreqMode || command->op == Op::kSetVfo) &&
      cl.args.size() == 1 && cl.args[0] == "?") {
    // The test above has to come before the argument count: a lone "?" is one argument, while M
    // and X want two and K three. For V the count would fit, but "?" is no VFO name.
    r.op = command->op == Op::kSetVfo ? Op::kListVfos : Op::kListModes;
    return r;
  }
  // The count must match exactly, so `F 145800000 0` is refused for its second argument. Rows with
  // a count of -1 do not get this far, as BeginRequest has already refused them.
  if (static_cast<int>(cl.args.size()) != command->arg_count || cl.args.overflowed()) {
    return refuse();
  }
  switch (command->op) {
    case Op::kSetFreq:
    case Op::kSetSplitFreq:
    case Op::kSetSplitFreqMode: {
      const std::optional<std::uint32_t> hz = ParseHz(cl.args[0]);
      if (!hz) return refuse();
      r.hz = *hz;
      if (!BandOf(*hz)) {
        // Separates a readable frequency that no band holds from text that is no frequency; both
        // are answered -1, but only this one gets a log line, with the hz stored just above.
        r.outside_bands = true;
        return refuse();
      }
      if (command->op != Op::kSetSplitFreqMode) break;
      if (!ParseModeArgs(cl.args[1], cl.args[2], r)) return refuse();
      break;
    }
    case Op::kSetMode:
    case Op::kSetSplitMode:
      if (!ParseModeArgs(cl.args[0], cl.args[1], r)) return refuse();
      break;
    case Op::kSetSplitVfo: {
      const std::optional<long long> split = ParseInteger(cl.args[0]);
      if (!split || (*split != 0 && *split != 1) || !IsVfo(cl.args[1])) return refuse();
      r.on = *split == 1;
      // This view points into the request line, so Run copies it into a string for SetSplit.
      r.vfo = cl.args[1];
      break;
    }
    case Op::kSetVfo: {
      const VfoChoice* choice = FindVfoChoice(cl.args[0]);
      if (choice == nullptr) return refuse();
      // The table's own name is stored, not the argument, because the session keeps it as
      // vfo_name_ after the line is gone.
      r.vfo = choice->name;
      r.side = choice->side;
      break;
    }
    case Op::kSetPowerstat: {
      const std::optional<long long> on = ParseInteger(cl.args[0]);
      if (!on || (*on != 0 && *on != 1)) return refuse();
      r.on = *on == 1;
      break;
    }
    default:
      break;
  }
  // Until this point r.op is still the kRefused that BeginRequest put there; only a request that
  // passed every check gets the op of its command.
  r.op = command->op;
  return r;
}

}  // namespace zazo::zazod
