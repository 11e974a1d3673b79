#include "host/zazod/hamlib/rigctld_protocol.h"

#include <charconv>
#include <cstdio>
#include <string>

#include "host/common/radio_band.h"
#include "host/zazod/driver/radio_mode.h"
#include "host/zazod/hamlib/hamlib_reply.h"

namespace zazo::zazod {
namespace {

const std::string& VfoList() {
  static const std::string list = [] {
    std::string out;
    for (std::string_view v : kVfoNames) {
      out.append(v);
      out.push_back(' ');
    }
    return out;
  }();
  return list;
}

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
  const char* end = std::to_chars(out, out + sizeof out, value).ptr;
  return {out, static_cast<std::size_t>(end - out)};
}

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

std::string_view RigDumpState() {
  static const std::string block = std::string(kDumpStateLines) + std::string(kDumpStateKeys);
  return block;
}

RigctldSession::~RigctldSession() = default;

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
    lane_.Submit(*this);
    return Disposition::kQueued;
  }
  std::string& out = reply.bytes;
  auto values = [&](std::initializer_list<ReplyValue> v) {
    AppendReply(out, r.prefix, r.long_name, r.args, kRigOk, std::span(v.begin(), v.size()));
  };
  char a[24], b[24];
  switch (r.op) {
    case Op::kNone:
      break;
    case Op::kRefused:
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
      if (r.prefix == 0) {
        out.append(list);
        out.push_back('\n');
        AppendRprt(out, kRigOk);
      } else {
        values({{r.op == Op::kListVfos ? "VFO" : "Mode", list}});
      }
      break;
    }
    case Op::kGetFreq:
      values({{"Frequency", Number(lane_.Snapshot().radio.main_hz, a)}});
      break;
    case Op::kGetSplitFreq:
      values({{"TX Frequency", Number(lane_.Snapshot().radio.split_hz, a)}});
      break;
    case Op::kGetMode: {
      const DriverSnapshot::Mode m = lane_.Snapshot().radio.main_mode;
      values({{"Mode", ModeToken(m)}, {"Passband", Number(m.set ? m.passband : 0, b)}});
      break;
    }
    case Op::kGetSplitMode: {
      const DriverSnapshot::Mode m = lane_.Snapshot().radio.split_mode;
      values({{"TX Mode", ModeToken(m)}, {"TX Passband", Number(m.set ? m.passband : 0, b)}});
      break;
    }
    case Op::kGetSplitVfo: {
      const DriverSnapshot::Radio radio = lane_.Snapshot().radio;
      values({{"Split", radio.split ? "1" : "0"}, {"TX VFO", radio.tx_vfo.view()}});
      break;
    }
    case Op::kGetVfo: {
      const DriverSnapshot::Radio radio = lane_.Snapshot().radio;
      values({{"VFO", radio.vfo.view()}});
      break;
    }
    case Op::kGetInfo:
      values({{"Info", "Zelmoor radios (zazod)"}});
      break;
    case Op::kChkVfo:
      // hamlib's own daemon answers the extended form with the bare record.
      out.append(r.prefix == 0 ? "0\n" : "ChkVFO: 0\n");
      break;
    case Op::kDumpState: {
      if (r.prefix == 0) {
        out.append(RigDumpState());
        break;
      }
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
      AppendRprt(out, kRigOk);
      reply.close = true;
      break;
    default:
      break;  // queued above
  }
  return Disposition::kAnswered;
}

void RigctldSession::Run() {
  using Op = RigctldRequest::Op;
  const RigctldRequest& r = request_;
  int code = kRigOk;
  // A refusal's reason, for the log and the setup page.
  const auto result = [this](const Status& s) {
    if (!s.ok()) {
      constexpr std::string_view kPrefix = "radio: ";
      std::string_view why = s.message();
      if (why.starts_with(kPrefix)) why.remove_prefix(kPrefix.size());
      reason_.assign(why);
    }
    return HamlibCodeFor(s);
  };
  switch (r.op) {
    case Op::kSetFreq:
      code = result(radio_.SetMainFrequency(r.hz));
      break;
    case Op::kSetSplitFreq:
      code = result(radio_.SetSplitFrequency(r.hz));
      break;
    case Op::kSetMode:
    case Op::kSetSplitMode: {
      const bool main = r.op == Op::kSetMode;
      // Checked at the parse; a passband of -1 keeps the one in force.
      const std::optional<RadioMode> mode =
          ResolveMode(r.mode, r.passband, main ? radio_.main_mode() : radio_.split_mode());
      if (!mode) {
        code = kRigEinval;
      } else {
        code = result(main ? radio_.SetMainMode(*mode) : radio_.SetSplitMode(*mode));
      }
      break;
    }
    case Op::kSetSplitVfo:
      code = result(radio_.SetSplit(r.on, std::string(r.vfo)));
      break;
    case Op::kSetVfo:
      radio_.SetVfo(std::string(r.vfo));
      break;
    case Op::kSetPowerstat:
      if (!r.on) radio_.Close();
      break;
    default:
      break;
  }
  Reply(code);
}

}  // namespace zazo::zazod
