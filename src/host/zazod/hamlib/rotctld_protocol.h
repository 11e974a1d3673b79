#ifndef ZAZO_HOST_ZAZOD_HAMLIB_ROTCTLD_PROTOCOL_H_
#define ZAZO_HOST_ZAZOD_HAMLIB_ROTCTLD_PROTOCOL_H_

#include <string>
#include <string_view>

#include "host/zazod/driver/driver_lane.h"
#include "host/zazod/driver/rotor_service.h"
#include "host/zazod/hamlib/command_table.h"
#include "host/zazod/hamlib/hamlib_reply.h"
#include "host/zazod/hamlib/rotctld_request.h"
#include "host/zazod/net/line_handler.h"

namespace zazo::zazod {

// hamlib's rotctld protocol (4.5) for one connection.
//
// Each line is parsed and checked in full (ParseRotctldLine) before at most
// one rotor operation runs: `p`/`\get_pos`, `P`/`\set_pos` (two numbers
// within the advertised ranges, a decimal comma taken as a point),
// `S`/`\stop`, `K`/`\park`, `M`/`\move` (a turn by hand to the end of travel,
// as the serial command sets turn; the speed is not used),
// `_`/`\get_info`, `s`/`\get_status`, `\dump_state`, `1`/`\dump_caps`,
// `q`/`Q` (close without a reply), in the default or the extended response
// protocol. Every other request gets an
// RPRT error, never silence: a known rotctld command this rotor lacks -11,
// an unknown command -4, a bad, missing or extra argument -1, a line with
// control bytes -1.
//
// Threads: Handle runs on the connection's network thread. `p`, `s`, `_`
// and `\dump_state` are answered there, from the lane's snapshot; `P`, `S`,
// `K` and `M` are queued to the driver thread, which checks them against the
// ranges and faults in force, runs them on `rotor` (the session's id feeds
// the tracking rule) and writes the reply. While nothing can move the rotor
// (RotorService::Fault), P, K, M and s are refused with -9. The session's
// end is posted to the driver thread as well. `rotor` is touched only on
// the driver thread.
class RotctldSession final : public LineHandler, private DriverJob {
 public:
  // `name` says who the connection is in the log and on the page (for
  // example "rotctld 127.0.0.1:40112"); empty: its id.
  RotctldSession(DriverLane& lane, RotorService& rotor, SessionId id, std::string name = {});
  ~RotctldSession() override;
  RotctldSession(const RotctldSession&) = delete;
  RotctldSession& operator=(const RotctldSession&) = delete;

  Disposition Handle(std::string_view line, LineReply& reply, ReplyDone& done) override;
  std::string_view LastCommand() const override { return RequestCommand(request_); }
  std::string_view refusal_reason() const override { return reason_; }
  void AppendOverlongReply(std::string& out) const override { AppendRprt(out, kRigEproto); }
  std::string RefusalForLog(int code) const override { return HamlibRefusalForLog(code); }

 private:
  void Run() override;
  void Finished() override { done_->Done(); }
  // A rotctld request changes the rotor only.
  unsigned touched() const override { return kRotorPart; }
  void Reply(int code);

  DriverLane& lane_;
  RotorService& rotor_;
  const SessionId id_;
  // The request at the driver, if any.
  RotctldRequest request_;
  LineReply* reply_ = nullptr;
  std::string reason_;  // why the last request was refused, when it was
  ReplyDone* done_ = nullptr;
};

// The `\dump_caps` answer for the given ranges.
std::string RotctldDumpCaps(double min_az, double max_az, double min_el, double max_el);

// The `\dump_state` answer for the given ranges, as `prefix` asks.
std::string RotctldDumpState(char prefix, double min_az, double max_az, double min_el,
                             double max_el);

}  // namespace zazo::zazod

#endif  // ZAZO_HOST_ZAZOD_HAMLIB_ROTCTLD_PROTOCOL_H_
