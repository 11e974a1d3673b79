#ifndef ZAZO_HOST_ZAZOD_HAMLIB_RIGCTLD_PROTOCOL_H_
#define ZAZO_HOST_ZAZOD_HAMLIB_RIGCTLD_PROTOCOL_H_

#include <string>
#include <string_view>

#include "host/zazod/daemon/logger.h"
#include "host/zazod/driver/radio_service.h"
#include "host/zazod/net/line_handler.h"

namespace zazo::zazod {

// hamlib's rigctld protocol (4.5, non-VFO mode) for one connection.
//
// Each line is parsed and checked in full before at most one radio
// operation runs. Frequencies (F, I) are numbers in Hz inside one of the
// 144, 430, 1200 and 2400 MHz bands (a frequency outside them is -1 and a
// log line); modes (M, X) are FM, FMN, USB, LSB or CW with a passband;
// `S 0|1 VFO` turns split off or on; `\set_powerstat 0` closes the radios.
// The handshake of hamlib's NET rigctl is answered as it needs it
// (`\chk_vfo` 0, `\dump_state`, `\get_powerstat` 1, `\get_lock_mode` 0), and
// `q` is answered RPRT 0 before the connection closes. Errors as in
// RotctldSession. Host loop only.
class RigctldSession : public LineHandler {
 public:
  RigctldSession(RadioService& radio, Logger& log) : radio_(radio), log_(log) {}

  LineReply HandleLine(std::string_view line) override;

 private:
  RadioService& radio_;
  Logger& log_;
};

// The `\dump_state` block of the default protocol, exactly as sent.
std::string_view RigDumpState();

}  // namespace zazo::zazod

#endif  // ZAZO_HOST_ZAZOD_HAMLIB_RIGCTLD_PROTOCOL_H_
