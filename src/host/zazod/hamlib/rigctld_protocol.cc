/*
 * Answers the rigctld lines of one connection. Handle parses a line into request_, then either
 * submits the session itself as a job to the driver lane or writes the reply at once, mostly from
 * the lane's snapshot. For a submitted request the driver thread calls Run, which picks the side,
 * applies the owner rule, calls the radio service and writes through the stored reply_ pointer.
 * Both threads use request_, reply_ and side_ without a lock, so no new line may be handled until
 * the queued one has finished. Overtakes and AppendOvertakenReply parse their lines afresh and
 * leave that state alone.
 */
#include "host/zazod/hamlib/rigctld_protocol.h"

#include <charconv>
#include <cstdio>
#include <string>

#include "host/common/radio_band.h"
#include "host/zazod/driver/radio_mode.h"
#include "host/zazod/hamlib/hamlib_reply.h"

namespace zazo::zazod {
namespace {

// Built once, on first use, with a blank after each name: "VFOA VFOB Main Sub RX TX currVFO ".
// Later calls return the same string, so a view of it stays valid after the call.
const std::string& VfoList() {
  static const std::string list = [] {
    std::string out;
    for (const VfoChoice& v : kVfoChoices) {
      out.append(v.name);
      out.push_back(' ');
    }
    return out;
  }();
  return list;
}

// Built the same way as VfoList, from the driver's mode tokens; the blank after the last token is
// part of the reply.
const std::string& ModeList() {
  static const std::string list = [] {
    std::string out;
    for (std::string_view m : kModeTokens) {
      out.append(m);
      out.push_back(' ');
    }
    return out;
  }();
  return list;
}

// A number as text in `out`; returns the view of it.
template <typename Int>
std::string_view Number(Int value, char (&out)[24]) {
  // A 64-bit integer takes at most 20 characters with its sign, so 24 bytes suffice. The view
  // points into the caller's buffer, which must stay untouched until the reply has been appended.
  const char* end = std::to_chars(out, out + sizeof out, value).ptr;
  return {out, static_cast<std::size_t>(end - out)};
}

// A mode whose set flag is off reads as "None"; the callers pair it with a passband of 0.
std::string_view ModeToken(const DriverSnapshot::Mode& m) {
  return m.set ? m.token.view() : std::string_view("None");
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

// The two parts are joined once into a static string, so the returned view does not dangle.
std::string_view RigDumpState() {
  static const std::string block = std::string(kDumpStateLines) + std::string(kDumpStateKeys);
  return block;
}

RigctldSession::RigctldSession(DriverLane& lane, RadioService& radio, Logger& log, RadioSide home,
                               SessionId id, std::string name)
    : lane_(lane), radio_(radio), log_(log), home_(home), id_(id), side_(home) {
  if (id_ != 0 && !name.empty()) {
    // The job captures the service and the id but not `this`, so it can still run after the
    // session is destroyed. The name is moved into it for the same reason.
    lane_.Post([&radio = radio_, id, name = std::move(name)]() mutable {
      radio.NameSession(id, std::move(name));
    });
  }
}

// The release is posted, not called, because the radio service belongs to the driver thread. The
// job may run after this object is gone, so it carries its own copy of the id, and the service
// must outlive it.
RigctldSession::~RigctldSession() {
  // Whatever side this connection owned is free again.
  if (id_ != 0) lane_.Post([&radio = radio_, id = id_] { radio.EndSession(id); });
}

// Writes a reply without values and records its code in the LineReply. Reads that succeed with
// values do not pass through here and leave reply_->code as Handle received it.
void RigctldSession::Reply(int code) {
  AppendReply(reply_->bytes, request_.prefix, request_.long_name, request_.args, code);
  reply_->code = code;
}

LineHandler::Disposition RigctldSession::Handle(std::string_view line, LineReply& reply,
                                                ReplyDone& done) {
  using Op = RigctldRequest::Op;
  request_ = ParseRigctldLine(line);
  reason_.clear();
  reply_ = &reply;
  done_ = &done;
  const RigctldRequest& r = request_;
  if (r.changes_driver()) {
    // From here on the driver thread may already be in Run, filling `reply`, so this thread must
    // not touch the request or the reply after the submit.
    lane_.Submit(*this);
    return Disposition::kQueued;
  }
  std::string& out = reply.bytes;
  // Formats a successful read. AppendReply copies the text into `out` before it returns, so the
  // values may be views of temporaries that live only as long as the call.
  auto values = [&](std::initializer_list<ReplyValue> v) {
    AppendReply(out, r.prefix, r.long_name, r.args, kRigOk, std::span(v.begin(), v.size()));
  };
  // Scratch space for Number: `a` takes a frequency and `b` a passband, kept apart because one
  // reply can hold views of both.
  char a[24], b[24];
  // Runs ahead of the main switch so that one test covers all of these reads. The lists, the VFO
  // choice, chk_vfo and dump_state are not among them and are still answered during a fault, while
  // the constant powerstat and lock answers become -9.
  switch (r.op) {
    case Op::kGetFreq:
    case Op::kGetSplitFreq:
    case Op::kGetMode:
    case Op::kGetSplitMode:
    case Op::kGetSplitFreqMode:
    case Op::kGetSplitVfo:
    case Op::kGetPowerstat:
    case Op::kGetLockMode:
      // What the radios were last sent says nothing of radios that no byte
      // can reach any more.
      if (lane_.Snapshot(false).radio.fault) {
        Reply(kRigErjcted);
        return Disposition::kAnswered;
      }
      break;
    default:
      break;
  }
  switch (r.op) {
    case Op::kNone:
      break;
    case Op::kRefused:
      // Set only when the frequency was a readable number: `F 100000000` logs a line with its Hz,
      // while `F abc` is refused without one.
      if (r.outside_bands) {
        log_.Line(Severity::kWarning,
                  "radio: " + std::string(r.long_name) + " " + std::to_string(r.hz) +
                      " Hz refused: no radio band (144, 430, 1200, 2400 MHz) holds it");
      }
      Reply(r.code);
      break;
    case Op::kListModes:
    case Op::kListVfos: {
      const std::string& list = r.op == Op::kListVfos ? VfoList() : ModeList();
      // In the default form AppendReply sends either values or a status line, not both, so the
      // list and its closing "RPRT 0" are written by hand here.
      if (r.prefix == 0) {
        out.append(list);
        out.push_back('\n');
        AppendRprt(out, kRigOk);
      } else {
        values({{r.op == Op::kListVfos ? "VFO" : "Mode", list}});
      }
      break;
    }
    case Op::kGetFreq: {
      const DriverSnapshot::Radio radio = lane_.Snapshot().radio;
      // The same three-way choice as `target` in Run, so that f reads the side F sets. After `V
      // VFOB` a connection of the receive port reads split_hz, while one of the transmit port
      // reads transmit_hz.
      const std::uint32_t hz = side_ == RadioSide::kReceive ? radio.main_hz
                               : transmitter_itself()       ? radio.transmit_hz
                                                            : radio.split_hz;
      values({{"Frequency", Number(hz, a)}});
      break;
    }
    case Op::kGetSplitFreq:
      values({{"TX Frequency", Number(lane_.Snapshot().radio.split_hz, a)}});
      break;
    case Op::kGetMode: {
      const DriverSnapshot::Radio radio = lane_.Snapshot().radio;
      const DriverSnapshot::Mode m = side_ == RadioSide::kReceive ? radio.main_mode
                                     : transmitter_itself()       ? radio.transmit_mode
                                                                  : radio.split_mode;
      values({{"Mode", ModeToken(m)}, {"Passband", Number(m.set ? m.passband : 0, b)}});
      break;
    }
    case Op::kGetSplitMode: {
      const DriverSnapshot::Mode m = lane_.Snapshot().radio.split_mode;
      values({{"TX Mode", ModeToken(m)}, {"TX Passband", Number(m.set ? m.passband : 0, b)}});
      break;
    }
    case Op::kGetSplitFreqMode: {
      // One copy of the snapshot supplies all three values, so the frequency and the mode belong
      // to the same moment.
      const DriverSnapshot::Radio radio = lane_.Snapshot().radio;
      const DriverSnapshot::Mode& m = radio.split_mode;
      values({{"TX Frequency", Number(radio.split_hz, a)},
              {"TX Mode", ModeToken(m)},
              {"TX Passband", Number(m.set ? m.passband : 0, b)}});
      break;
    }
    case Op::kGetSplitVfo: {
      const DriverSnapshot::Radio radio = lane_.Snapshot().radio;
      values({{"Split", radio.split ? "1" : "0"}, {"TX VFO", radio.tx_vfo.view()}});
      break;
    }
    case Op::kSetVfo:
      // Only this connection's choice: the side its next F, f, M, m address.
      if (r.side) {
        // currVFO carries no side, so it is accepted and changes neither the side nor the name.
        // Keeping r.vfo past this line is possible because it points into kVfoChoices and not into
        // the request text.
        side_ = *r.side;
        vfo_name_ = r.vfo;
      }
      Reply(kRigOk);
      break;
    case Op::kGetVfo:
      values({{"VFO", vfo_name_}});
      break;
    case Op::kGetInfo:
      values({{"Info", "Zelmoor radios (zazod)"}});
      break;
    case Op::kChkVfo:
      // hamlib's own daemon answers the extended form with the bare record.
      out.append(r.prefix == 0 ? "0\n" : "ChkVFO: 0\n");
      break;
    case Op::kDumpState: {
      if (r.prefix == 0) {
        // This block ends with its own "done" line, and no status line follows it.
        out.append(RigDumpState());
        break;
      }
      // Each newline of the block becomes the separator, so with prefix ';' the reply starts
      // "dump_state:;1;2;0;". The key lines of kDumpStateKeys go out in the default form only.
      const char sep = r.prefix == '+' ? '\n' : r.prefix;
      out.append("dump_state:");
      out.push_back(sep);
      for (char c : kDumpStateLines) out.push_back(c == '\n' ? sep : c);
      AppendRprt(out, kRigOk);
      break;
    }
    case Op::kGetPowerstat:
      // Always on: hamlib's NET rigctl skips every command of a rig it
      // believes off; the radios open on the next frequency anyway.
      values({{"Power Status", "1"}});
      break;
    case Op::kGetLockMode:
      values({{"Locked", "0"}});
      break;
    case Op::kQuit:
      // The status line goes out without the echoed command name, even when the request had a
      // prefix.
      AppendRprt(out, kRigOk);
      reply.close = true;
      break;
    default:
      break;  // queued above
  }
  return Disposition::kAnswered;
}

bool RigctldSession::Overtakes(std::string_view earlier, std::string_view later) {
  using Op = RigctldRequest::Op;
  const RigctldRequest a = ParseRigctldLine(earlier);
  const RigctldRequest b = ParseRigctldLine(later);
  // A refused line parses as kRefused, so it neither overtakes a good one nor is overtaken by it:
  // `F 145900000` followed by `F abc` gives false.
  if (a.op != b.op) return false;
  switch (a.op) {
    case Op::kSetFreq:
    case Op::kSetSplitFreq:
      return true;
    case Op::kSetMode:
    case Op::kSetSplitMode:
      // Only the later line's passband counts. `M USB -1` then `M FM 15000` gives true, since the
      // second sets everything itself; `M USB 2400` then `M FM -1` gives false, since the second
      // builds on the first. K also sets a mode but falls to the default and never overtakes.
      return b.passband >= 0;
    default:
      return false;
  }
}

void RigctldSession::AppendOvertakenReply(std::string_view line, int code, std::string& out) {
  // Parsed again instead of read from request_, which may hold another line. The name and
  // arguments are needed only for the echo of the extended form.
  const RigctldRequest r = ParseRigctldLine(line);
  AppendReply(out, r.prefix, r.long_name, r.args, code);
}

void RigctldSession::Run() {
  using Op = RigctldRequest::Op;
  const RigctldRequest& r = request_;
  // Nothing is acknowledged that cannot reach a radio.
  if (!radio_.Fault().ok()) return Reply(kRigErjcted);
  // Where F and M go: the receive side, the split side, or the transmitter
  // on its own (the transmit port).
  enum class Target { kReceive, kSplit, kTransmitter };
  // Examples: a receive-port connection goes to kReceive at first and to kSplit after `V VFOB`; a
  // transmit-port connection goes to kTransmitter at first and to kReceive after `V VFOA`.
  const Target target = side_ == RadioSide::kReceive ? Target::kReceive
                        : transmitter_itself()       ? Target::kTransmitter
                                                     : Target::kSplit;
  // A refusal's reason, for the log and the setup page.
  const auto result = [this](const Status& s) {
    // The log prefix is cut off so that "radio: busy" is kept as "busy". reason_ takes a copy
    // because it is read after the status is gone.
    if (!s.ok()) {
      constexpr std::string_view kPrefix = "radio: ";
      std::string_view why = s.message();
      if (why.starts_with(kPrefix)) why.remove_prefix(kPrefix.size());
      reason_.assign(why);
    }
    return HamlibCodeFor(s);
  };
  auto set_frequency = [&](Target t, std::uint32_t hz) {
    switch (t) {
      case Target::kReceive:
        return result(radio_.SetMainFrequency(hz));
      case Target::kSplit:
        return result(radio_.SetSplitFrequency(hz));
      case Target::kTransmitter:
        return result(radio_.SetTransmitFrequency(hz));
    }
    // Not reached for the three targets above; it gives the lambda a value on every path.
    return static_cast<int>(kRigEinval);
  };
  auto set_mode = [&](Target t) {
    // The current mode is taken from the side about to be set, so a passband of -1 keeps that
    // side's width and not the other's.
    const std::optional<RadioMode>& current = t == Target::kReceive       ? radio_.main_mode()
                                              : t == Target::kTransmitter ? radio_.transmit_mode()
                                                                          : radio_.split_mode();
    // Checked at the parse; a passband of -1 keeps the one in force.
    const std::optional<RadioMode> mode = ResolveMode(r.mode, r.passband, current);
    if (!mode) return static_cast<int>(kRigEinval);
    switch (t) {
      case Target::kReceive:
        return result(radio_.SetMainMode(*mode));
      case Target::kSplit:
        return result(radio_.SetSplitMode(*mode));
      case Target::kTransmitter:
        return result(radio_.SetTransmitMode(*mode));
    }
    return static_cast<int>(kRigEinval);
  };
  // The owner rule: the side(s) this request sets must not be another
  // connection's while it tracks them.
  const bool sets_receive = (r.op == Op::kSetFreq || r.op == Op::kSetMode)
                                ? target == Target::kReceive
                                : r.op == Op::kSetPowerstat && !r.on;
  // F and M set the one side they address, and I, X, K and S count as the transmit side.
  // `\set_powerstat 0` counts as both, because it closes the radios for everyone; `\set_powerstat
  // 1` counts as neither and skips the owner check.
  const bool sets_transmit = (r.op == Op::kSetFreq || r.op == Op::kSetMode)
                                 ? target != Target::kReceive
                                 : r.op != Op::kSetPowerstat || !r.on;
  // Lets CheckControl tell requests that set a frequency from those that only change mode, split
  // or power.
  const bool tunes =
      r.op == Op::kSetFreq || r.op == Op::kSetSplitFreq || r.op == Op::kSetSplitFreqMode;
  // Both sides are checked before the switch below runs, so a refusal for either one leaves the
  // requested operation undone.
  for (const auto& [sets, side] : {std::pair{sets_receive, RadioSide::kReceive},
                                   std::pair{sets_transmit, RadioSide::kTransmit}}) {
    if (!sets) continue;
    if (Status control = radio_.CheckControl(id_, side, tunes); !control.ok()) {
      // Called only to store the reason; the answer is -9 here even for a status that
      // HamlibCodeFor would turn into -1.
      result(control);
      return Reply(kRigErjcted);
    }
  }
  int code = kRigOk;
  switch (r.op) {
    case Op::kSetFreq:
      code = set_frequency(target, r.hz);
      break;
    case Op::kSetSplitFreq:
      code = set_frequency(Target::kSplit, r.hz);
      break;
    case Op::kSetMode:
      code = set_mode(target);
      break;
    case Op::kSetSplitMode:
      code = set_mode(Target::kSplit);
      break;
    case Op::kSetSplitFreqMode:
      // As I then X; a refused frequency leaves the mode alone.
      code = set_frequency(Target::kSplit, r.hz);
      if (code == kRigOk) code = set_mode(Target::kSplit);
      break;
    case Op::kSetSplitVfo:
      code = result(radio_.SetSplit(r.on, std::string(r.vfo)));
      break;
    case Op::kSetPowerstat:
      // `\set_powerstat 1` does nothing to the radios and is still answered with code 0.
      if (!r.on) radio_.Close();
      break;
    default:
      break;
  }
  Reply(code);
}

}  // namespace zazo::zazod
