#ifndef ZAZO_HOST_ZAZOD_HAMLIB_RIGCTLD_PROTOCOL_H_
#define ZAZO_HOST_ZAZOD_HAMLIB_RIGCTLD_PROTOCOL_H_

#include <string>
#include <string_view>

#include "host/common/logger.h"
#include "host/zazod/driver/driver_lane.h"
#include "host/zazod/driver/radio_service.h"
#include "host/zazod/hamlib/hamlib_reply.h"
#include "host/zazod/hamlib/rigctld_request.h"
#include "host/zazod/net/line_handler.h"

namespace zazo::zazod {

// hamlib's rigctld protocol (4.5, non-VFO mode) for one connection.
//
// Each line is parsed and checked in full (ParseRigctldLine) before at most
// one radio operation runs. Frequencies (F, I) are numbers in Hz inside one
// of the 144, 430, 1200 and 2400 MHz bands (a frequency outside them is -1
// and a log line); modes (M, X) are FM, FMN, USB, LSB or CW with a passband;
// `S 0|1 VFO` turns split off or on; `\set_powerstat 0` closes the radios.
// The handshake of hamlib's NET rigctl is answered as it needs it
// (`\chk_vfo` 0, `\dump_state`, `\get_powerstat` 1, `\get_lock_mode` 0), and
// `q` is answered RPRT 0 before the connection closes. Errors as in
// RotctldSession.
//
// Threads: Handle runs on the connection's network thread and answers the
// reads (f, i, m, x, s, v, \chk_vfo, \dump_state, ...) from the lane's
// snapshot; F, I, M, X, S, V and \set_powerstat are queued to the driver
// thread, which runs them on `radio` and replies with the driver's result.
// `radio` is touched only on the driver thread.
class RigctldSession final : public LineHandler, private DriverJob {
 public:
  RigctldSession(DriverLane& lane, RadioService& radio, Logger& log)
      : lane_(lane), radio_(radio), log_(log) {}
  ~RigctldSession() override;
  RigctldSession(const RigctldSession&) = delete;
  RigctldSession& operator=(const RigctldSession&) = delete;

  Disposition Handle(std::string_view line, LineReply& reply, ReplyDone& done) override;
  std::string_view refusal_reason() const override { return reason_; }
  void AppendOverlongReply(std::string& out) const override { AppendRprt(out, kRigEproto); }
  std::string RefusalForLog(int code) const override { return HamlibRefusalForLog(code); }

 private:
  void Run() override;
  void Finished() override { done_->Done(); }
  void Reply(int code);

  DriverLane& lane_;
  RadioService& radio_;
  Logger& log_;
  RigctldRequest request_;
  LineReply* reply_ = nullptr;
  std::string reason_;  // why the last request was refused, when it was
  ReplyDone* done_ = nullptr;
};

// The `\dump_state` block of the default protocol, exactly as sent.
std::string_view RigDumpState();

}  // namespace zazo::zazod

#endif  // ZAZO_HOST_ZAZOD_HAMLIB_RIGCTLD_PROTOCOL_H_
