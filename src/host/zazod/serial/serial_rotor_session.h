#ifndef ZAZO_HOST_ZAZOD_SERIAL_ROTOR_SESSION_H_
#define ZAZO_HOST_ZAZOD_SERIAL_ROTOR_SESSION_H_

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "host/zazod/driver/rotor_service.h"
#include "host/zazod/serial/gs232_protocol.h"
#include "platform/status.h"

namespace zazo::zazod {

enum class SerialCommandSet { kGs232A, kGs232B, kEasycomm };

// "GS-232" or "Easycomm", for log lines.
const char* SerialCommandSetName(SerialCommandSet set);

// One serial line's rotor protocol: GS-232 (A or B replies) or Easycomm II.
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
// Host loop only.
class SerialRotorSession {
 public:
  using Clock = std::chrono::steady_clock;

  struct Reply {
    std::string bytes;    // what to send back, in one write; empty: nothing
    std::string problem;  // why the line was refused or partly ignored; empty: it was not
  };

  SerialRotorSession(RotorService& rotor, SessionId id, SerialCommandSet set,
                     std::chrono::milliseconds idle, std::string version)
      : rotor_(rotor), id_(id), set_(set), idle_(idle), version_(std::move(version)) {}
  ~SerialRotorSession() {
    rotor_.EndSession(id_, "tracking ended: the tracking serial line closed");
  }
  SerialRotorSession(const SerialRotorSession&) = delete;
  SerialRotorSession& operator=(const SerialRotorSession&) = delete;

  // `line` is one request without its CR or LF.
  Reply HandleLine(std::string_view line, Clock::time_point now);
  // The answer to a line over the server's limit (skipped unread).
  Reply RefuseOverlongLine() const;

  // When the line's targets stop counting; nothing while none counts.
  std::optional<Clock::time_point> idle_deadline() const { return idle_deadline_; }
  // Forgets the session's targets if its deadline has come.
  void OnIdle(Clock::time_point now);

 private:
  Reply HandleGs232(std::string_view line, Clock::time_point now);
  Reply HandleEasycomm(std::string_view line, Clock::time_point now);
  // Runs one command; fails (saying why) if its target lies outside the
  // rotor's ranges, or it would move a rotor that cannot move.
  Status Execute(const SerialRotorCommand& command, Clock::time_point now);

  RotorService& rotor_;
  SessionId id_;
  SerialCommandSet set_;
  std::chrono::milliseconds idle_;
  std::string version_;
  std::optional<Clock::time_point> idle_deadline_;
  RotorService::Position last_read_;
};

}  // namespace zazo::zazod

#endif  // ZAZO_HOST_ZAZOD_SERIAL_ROTOR_SESSION_H_
