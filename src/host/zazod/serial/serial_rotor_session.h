#ifndef ZAZO_HOST_ZAZOD_SERIAL_SERIAL_ROTOR_SESSION_H_
#define ZAZO_HOST_ZAZOD_SERIAL_SERIAL_ROTOR_SESSION_H_

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "host/common/session_id.h"
#include "host/zazod/driver/rotor_service.h"
#include "host/zazod/serial/serial_command_set.h"
#include "platform/status.h"

namespace zazo::zazod {

// One serial line's rotor protocol: a command set (serial_command_sets.h)
// over the rotor service.
//
// The line is one session of the tracking rule: its first target is a
// one-shot, a second one makes it a tracker. A serial line never
// disconnects, so silence stands in for leaving: once `idle` passes
// without a target the session is forgotten, as a departed connection is:
// a tracker's tracking ends (the driver parks after ParkTime) and the next
// target is a one-shot again. Explicit stops end tracking at once, as on
// rotctld.
//
// Time comes from the caller (virtual in tests): HandleLine and OnIdle take
// the current time, and idle_deadline() says when OnIdle is due.
// Driver thread only.
class SerialRotorSession : private SerialRotorLine {
 public:
  using Clock = std::chrono::steady_clock;
  using Reply = SerialReply;

  // `name` is how the log and the page name the line ("GS-232
  // /dev/pts/7"); empty: the rotor service's "connection N".
  SerialRotorSession(RotorService& rotor, SessionId id, std::unique_ptr<SerialCommandSet> set,
                     std::chrono::milliseconds idle, std::string name = {});
  ~SerialRotorSession();
  SerialRotorSession(const SerialRotorSession&) = delete;
  SerialRotorSession& operator=(const SerialRotorSession&) = delete;

  // `line` is one request without its CR or LF.
  Reply HandleLine(std::string_view line, Clock::time_point now);
  // The answer to a line over the server's limit (skipped unread).
  Reply RefuseOverlongLine() const { return set_->RefuseOverlongLine(); }

  // When the line's targets stop counting; nothing while none counts.
  std::optional<Clock::time_point> idle_deadline() const { return idle_deadline_; }
  // Forgets the session's targets if its deadline has come.
  void OnIdle(Clock::time_point now);

 private:
  // SerialRotorLine: what the command set runs. Refuses (saying why) a
  // target outside the rotor's ranges, or a move of a rotor that cannot
  // move or that another client owns.
  Status Execute(const SerialRotorCommand& command) override;
  const RotorService::Position& last_read() const override { return last_read_; }

  RotorService& rotor_;
  SessionId id_;
  std::unique_ptr<SerialCommandSet> set_;
  std::chrono::milliseconds idle_;
  std::string name_;
  Clock::time_point now_{};  // of the line being handled
  std::optional<Clock::time_point> idle_deadline_;
  RotorService::Position last_read_;
};

}  // namespace zazo::zazod

#endif  // ZAZO_HOST_ZAZOD_SERIAL_SERIAL_ROTOR_SESSION_H_
