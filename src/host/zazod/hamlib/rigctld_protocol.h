#ifndef ZAZO_HOST_ZAZOD_HAMLIB_RIGCTLD_PROTOCOL_H_
#define ZAZO_HOST_ZAZOD_HAMLIB_RIGCTLD_PROTOCOL_H_

#include <string>
#include <string_view>

#include "host/common/logger.h"
#include "host/zazod/driver/driver_lane.h"
#include "host/zazod/driver/radio_service.h"
#include "host/zazod/hamlib/command_table.h"
#include "host/zazod/hamlib/hamlib_reply.h"
#include "host/zazod/hamlib/rigctld_request.h"
#include "host/zazod/net/line_handler.h"

namespace zazo::zazod {

// hamlib's rigctld protocol (4.5, non-VFO mode) for one connection.
//
// A connection addresses one side of the radios at a time with F, f, M and
// m: its home side at first (the receive side on the rigctld port, the
// transmit side on the transmit port), then whichever side V last selected
// (VFOA, Main, RX: receive; VFOB, Sub, TX: transmit). On the receive port
// the transmit side is hamlib's split side (F there is I, M is X); on the
// transmit port it is the transmitter itself, tuned on its own whatever the
// split (an uplink radio of its own, as a second hamlib daemon would be).
// I, X, K and their reads always address the split side.
//
// Each line is parsed and checked in full (ParseRigctldLine) before at most
// one radio operation runs. Frequencies (F, I, K) are numbers in Hz (a
// decimal comma taken as a point) inside one of the 144, 430, 1200 and
// 2400 MHz bands (a frequency outside them is -1 and a log line); modes (M,
// X, K) are FM, FMN, USB, LSB or CW, or a data mode sent as its voice mode
// (PKTUSB, PKTLSB, PKTFM), with a passband; K is I and X in one; `S 0|1 VFO`
// turns split off or on; `\set_powerstat 0` closes the radios. Every other
// command hamlib 4.5.4 knows is answered -11, in its long form and its
// single-byte one.
// The handshake of hamlib's NET rigctl is answered as it needs it
// (`\chk_vfo` 0, `\dump_state`, `\get_powerstat` 1, `\get_lock_mode` 0), and
// `q` is answered RPRT 0 before the connection closes. Errors as in
// RotctldSession.
//
// Threads: Handle runs on the connection's network thread and answers the
// reads (f, i, m, x, s, v, \chk_vfo, \dump_state, ...) from the lane's
// snapshot, and V is this connection's own; F, I, K, M, X, S and
// \set_powerstat are queued to the driver thread, which runs them on
// `radio` and replies with the driver's result. `radio` is touched only on
// the driver thread.
class RigctldSession final : public LineHandler, private DriverJob {
 public:
  // `id` and `name` identify the connection to the owner rule and in the
  // log ("rigctld 127.0.0.1:40112"); sessions of id 0 are one anonymous
  // client (tests).
  RigctldSession(DriverLane& lane, RadioService& radio, Logger& log,
                 RadioSide home = RadioSide::kReceive, SessionId id = 0, std::string name = {});
  ~RigctldSession() override;
  RigctldSession(const RigctldSession&) = delete;
  RigctldSession& operator=(const RigctldSession&) = delete;

  Disposition Handle(std::string_view line, LineReply& reply, ReplyDone& done) override;
  // A frequency set (F, I) overtakes the one before it for the same side,
  // and so does a mode set (M, X) with a passband of its own (-1 keeps the
  // passband in force, which the earlier set would have changed).
  bool Overtakes(std::string_view earlier, std::string_view later) override;
  void AppendOvertakenReply(std::string_view line, int code, std::string& out) override;
  std::string_view LastCommand() const override { return RequestCommand(request_); }
  std::string_view refusal_reason() const override { return reason_; }
  void AppendOverlongReply(std::string& out) const override { AppendRprt(out, kRigEproto); }
  std::string RefusalForLog(int code) const override { return HamlibRefusalForLog(code); }

 private:
  void Run() override;
  void Finished() override { done_->Done(); }
  // A rigctld request changes the radios only.
  unsigned touched() const override { return kRadioPart; }
  void Reply(int code);
  // Whether F, f, M, m now address the transmitter on its own (the
  // transmit port's transmit side) rather than hamlib's split side.
  bool transmitter_itself() const {
    return side_ == RadioSide::kTransmit && home_ == RadioSide::kTransmit;
  }

  DriverLane& lane_;
  RadioService& radio_;
  Logger& log_;
  const RadioSide home_;
  const SessionId id_;
  RadioSide side_;  // network thread; read by Run while a request is queued
  std::string_view vfo_name_ = home_ == RadioSide::kReceive ? "VFOA" : "VFOB";
  RigctldRequest request_;
  LineReply* reply_ = nullptr;
  std::string reason_;  // why the last request was refused, when it was
  ReplyDone* done_ = nullptr;
};

// The `\dump_state` block of the default protocol, exactly as sent.
std::string_view RigDumpState();

}  // namespace zazo::zazod

#endif  // ZAZO_HOST_ZAZOD_HAMLIB_RIGCTLD_PROTOCOL_H_
