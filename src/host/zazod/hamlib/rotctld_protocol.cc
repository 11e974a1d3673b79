#include "host/zazod/hamlib/rotctld_protocol.h"

#include <charconv>
#include <cstdio>

#include "host/zazod/hamlib/hamlib_reply.h"
#include "zazo/zazo.h"

namespace zazo::zazod {
namespace {

// Six decimals, so 450 becomes "450.000000". snprintf cuts longer text to fit the buffer.
std::string Limit(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.6f", value);
  return text;
}

// "IDLE" or "TRACKING" and the stall flags, into `out`; returns its length.
std::size_t StatusText(std::uint16_t status, bool tracking, char (&out)[48]) {
  std::size_t n = 0;
  // Appends without a bounds check or a terminating zero. The longest text, "TRACKING STALL_AZIM
  // STALL_ELEV", has 30 characters and fits the 48; check this sum again when adding a flag.
  auto put = [&](std::string_view s) {
    s.copy(out + n, s.size());
    n += s.size();
  };
  put(tracking ? "TRACKING" : "IDLE");
  if (status & STALL_AZIM) put(" STALL_AZIM");
  if (status & STALL_ELEV) put(" STALL_ELEV");
  return n;
}

// Whole degrees as hamlib prints a position: "%.2f".
std::size_t Degrees(std::int16_t value, char (&out)[16]) {
  // Three bytes are held back for ".00". A 16-bit value needs at most six characters ("-32768"),
  // so the conversion cannot run out of room. 180 gives "180.00" and the length 6.
  char* end = std::to_chars(out, out + sizeof out - 3, value).ptr;
  *end++ = '.';
  *end++ = '0';
  *end++ = '0';
  return static_cast<std::size_t>(end - out);
}

// "-180..450" for a refusal's reason; the ranges are whole degrees or halves.
std::string Range(double low, double high) {
  char text[48];
  std::snprintf(text, sizeof text, "%g..%g", low, high);
  return text;
}

// hamlib's two-decimal degrees, for the caps.
std::string Degrees2(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.2f", value);
  return text;
}

}  // namespace

std::string RotctldDumpCaps(double min_az, double max_az, double min_el, double max_el) {
  // The lines of hamlib's own dump, for what this rotor has (blanks where
  // hamlib has tabs: a reply is printable text).
  return "Caps dump for model: 1\n"
         "Model name: Zelmoor rotor (zazod)\n"
         "Mfg name: Zelmoor\n"
         "Rot type: Az-El\n"
         "Min Azimuth: " +
         Degrees2(min_az) + "\nMax Azimuth: " + Degrees2(max_az) +
         "\nMin Elevation: " + Degrees2(min_el) + "\nMax Elevation: " + Degrees2(max_el) +
         "\n"
         "Can set Position: Y\n"
         "Can get Position: Y\n"
         "Can Stop: Y\n"
         "Can Park: Y\n"
         "Can Reset: N\n"
         "Can Move: Y (to the end of travel in that direction; the speed is not used: "
         "the rotor turns at its one speed)\n"
         "Can get Info: Y\n"
         "Can get Status: Y\n"
         "RPRT 0\n";
}

std::string RotctldDumpState(char prefix, double min_az, double max_az, double min_el,
                             double max_el) {
  if (prefix == 0) {
    // What hamlib's NET rotctl reads on open: version 1 means key=value lines
    // up to "done"; the client checks P against these limits itself.
    return "1\n1\nmin_az=" + Limit(min_az) + "\nmax_az=" + Limit(max_az) +
           "\nmin_el=" + Limit(min_el) + "\nmax_el=" + Limit(max_el) +
           "\nsouth_zero=0\nrot_type=AzEl\ndone\n";
  }
  // '+' asks for one record per line; any other prefix is itself the separator, so ';' yields
  // "dump_state:;rotctld Protocol Ver: 1;" and so on. Unlike the default block, this form ends
  // with an RPRT line.
  const char sep = prefix == '+' ? '\n' : prefix;
  std::string out = "dump_state:";
  out += sep;
  auto record = [&](const std::string& text) {
    out += text;
    out += sep;
  };
  record("rotctld Protocol Ver: 1");
  record("Rotor Model: 1");
  record("Minimum Azimuth: " + Limit(min_az));
  record("Maximum Azimuth: " + Limit(max_az));
  record("Minimum Elevation: " + Limit(min_el));
  record("Maximum Elevation: " + Limit(max_el));
  record("South Zero: 0");
  record("rot_type=AzEl");
  record("done");
  out += Rprt(kRigOk);
  return out;
}

RotctldSession::RotctldSession(DriverLane& lane, RotorService& rotor, SessionId id,
                               std::string name)
    : lane_(lane), rotor_(rotor), id_(id) {
  if (!name.empty()) {
    lane_.Post([&rotor = rotor_, id, name = std::move(name)]() mutable {
      rotor.NameSession(id, std::move(name));
    });
  }
}

// The job captures the rotor and the id, not the session, because it may run after the session is
// destroyed. The rotor must therefore outlive jobs still in the lane.
RotctldSession::~RotctldSession() {
  // The connection is gone: if it was the last tracker, tracking stops.
  lane_.Post([&rotor = rotor_, id = id_] { rotor.EndSession(id); });
}

void RotctldSession::Reply(int code) {
  AppendReply(reply_->bytes, request_.prefix, request_.long_name, request_.args, code);
  reply_->code = code;
}

LineHandler::Disposition RotctldSession::Handle(std::string_view line, LineReply& reply,
                                                ReplyDone& done) {
  using Op = RotctldRequest::Op;
  request_ = ParseRotctldLine(line);
  reason_.clear();
  reply_ = &reply;
  done_ = &done;
  const RotctldRequest& r = request_;
  if (r.changes_driver()) {
    lane_.Submit(*this);
    return Disposition::kQueued;
  }
  switch (r.op) {
    case Op::kNone:
      break;
    case Op::kRefused:
      Reply(r.code);
      break;
    case Op::kGetPos: {
      const DriverSnapshot::Rotor p = lane_.Snapshot().rotor;
      // A reading from ports that are not the card's, or from a rotor
      // whose tick never runs, is no position.
      if (p.fault) {
        Reply(kRigErjcted);
        break;
      }
      char az[16], el[16];
      const ReplyValue values[] = {{"Azimuth", {az, Degrees(p.azimuth, az)}},
                                   {"Elevation", {el, Degrees(p.elevation, el)}}};
      AppendReply(reply.bytes, r.prefix, r.long_name, r.args, kRigOk, values);
      break;
    }
    case Op::kGetInfo: {
      const ReplyValue values[] = {{"Info", "Zelmoor rotor (zazod)"}};
      AppendReply(reply.bytes, r.prefix, r.long_name, r.args, kRigOk, values);
      break;
    }
    case Op::kGetStatus: {
      // One snapshot: the fault and the status word of the same moment.
      // Neither IDLE nor TRACKING is true of a rotor that cannot move.
      const DriverSnapshot::Rotor p = lane_.Snapshot().rotor;
      if (p.fault) {
        Reply(kRigErjcted);
        break;
      }
      char text[48];
      const ReplyValue values[] = {
          {"Status flags", {text, StatusText(p.status, p.tracking, text)}}};
      AppendReply(reply.bytes, r.prefix, r.long_name, r.args, kRigOk, values);
      break;
    }
    case Op::kDumpState: {
      const DriverSnapshot::Rotor c = lane_.Snapshot(false).rotor;
      reply.bytes.append(RotctldDumpState(r.prefix, c.min_az, c.max_az, c.min_el, c.max_el));
    } break;
    case Op::kDumpCaps: {
      const DriverSnapshot::Rotor c = lane_.Snapshot(false).rotor;
      reply.bytes.append(RotctldDumpCaps(c.min_az, c.max_az, c.min_el, c.max_el));
    } break;
    case Op::kQuit:
      reply.close = true;
      break;
    case Op::kSetPos:
    case Op::kStop:
    case Op::kPark:
    case Op::kMove:
      break;  // queued above
  }
  return Disposition::kAnswered;
}

void RotctldSession::Run() {
  using Op = RotctldRequest::Op;
  const RotctldRequest& r = request_;
  if (r.op == Op::kSetPos) {
    const RotorConfig& c = rotor_.config();
    if (r.azimuth < c.min_az || r.azimuth > c.max_az || r.elevation < c.min_el ||
        r.elevation > c.max_el) {
      reason_ = "outside the calibrated range: azimuth " + Range(c.min_az, c.max_az) +
                ", elevation " + Range(c.min_el, c.max_el);
      return Reply(kRigEinval);
    }
  }
  if (r.op == Op::kSetPos || r.op == Op::kPark || r.op == Op::kMove) {
    // A target nothing can reach is refused, not acknowledged; so is one
    // that would redirect another connection's tracking.
    Status refused = rotor_.Fault();
    if (refused.ok()) refused = rotor_.CheckControl(id_);
    if (!refused.ok()) {
      reason_ = refused.message();
      return Reply(kRigErjcted);
    }
  }
  switch (r.op) {
    case Op::kSetPos:
      rotor_.SetTarget(id_, r.azimuth, r.elevation);
      break;
    case Op::kStop:
      rotor_.Stop(id_);
      break;
    case Op::kPark:
      rotor_.Park(id_);
      break;
    case Op::kMove:
      rotor_.Turn(id_, r.direction == kMoveUp     ? TurnDirection::kUp
                       : r.direction == kMoveDown ? TurnDirection::kDown
                       : r.direction == kMoveLeft ? TurnDirection::kLeft
                                                  : TurnDirection::kRight);
      break;
    default:
      break;
  }
  Reply(kRigOk);
}

}  // namespace zazo::zazod
