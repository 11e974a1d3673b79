#ifndef ZAZO_HOST_ZAZOD_HAMLIB_ROTCTLD_PROTOCOL_H_
#define ZAZO_HOST_ZAZOD_HAMLIB_ROTCTLD_PROTOCOL_H_

#include <string>
#include <string_view>

#include "host/zazod/driver/rotor_service.h"
#include "host/zazod/net/line_handler.h"

namespace zazo::zazod {

// hamlib's rotctld protocol (4.5) for one connection.
//
// Each line is parsed and checked in full before at most one rotor operation
// runs: `p`/`\get_pos`, `P`/`\set_pos` (two numbers within the advertised
// ranges), `S`/`\stop`, `K`/`\park`, `_`/`\get_info`, `s`/`\get_status`,
// `\dump_state`, `q`/`Q` (close without a reply), in the default or the
// extended response protocol. Every other request gets an RPRT error, never
// silence: a known rotctld command this rotor lacks -11, an unknown command
// -4, a bad, missing or extra argument -1, a line with control bytes -1.
// Host loop only.
class RotctldSession : public LineHandler {
 public:
  RotctldSession(RotorService& rotor, SessionId id) : rotor_(rotor), id_(id) {}
  ~RotctldSession() override { rotor_.EndSession(id_); }
  RotctldSession(const RotctldSession&) = delete;
  RotctldSession& operator=(const RotctldSession&) = delete;

  // `line` is one request without its '\n'.
  LineReply HandleLine(std::string_view line) override;

 private:
  RotorService& rotor_;
  SessionId id_;
};

}  // namespace zazo::zazod

#endif  // ZAZO_HOST_ZAZOD_HAMLIB_ROTCTLD_PROTOCOL_H_
