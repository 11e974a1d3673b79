/*
 * Carries the commands of one serial line to the shared rotor service under that line's session
 * id. HandleLine passes the text to the command set, which calls back into Execute on this same
 * object for what it parsed, so one request runs to its end within a single call. An accepted
 * target starts a silence deadline, and OnIdle ends the session once that passes.
 */
#include "host/zazod/serial/serial_rotor_session.h"

namespace zazo::zazod {

SerialRotorSession::SerialRotorSession(RotorService& rotor, SessionId id,
                                       std::unique_ptr<SerialCommandSet> set,
                                       std::chrono::milliseconds idle, std::string name)
    : rotor_(rotor), id_(id), set_(std::move(set)), idle_(idle), name_(std::move(name)) {
  // Reads the member, since the parameter has been moved from by now.
  if (!name_.empty()) rotor_.NameSession(id_, name_);
}

SerialRotorSession::~SerialRotorSession() {
  rotor_.EndSession(id_, "tracking ended: the tracking serial line closed");
}

SerialRotorSession::Reply SerialRotorSession::HandleLine(std::string_view line,
                                                         Clock::time_point now) {
  // Must be set before the command set runs: Execute takes no time argument and counts the
  // deadline from here.
  now_ = now;
  return set_->HandleLine(line, *this);
}

void SerialRotorSession::OnIdle(Clock::time_point now) {
  // The deadline itself counts as due: with idle_ at 5000 ms and a target at 100 s, a call at
  // 104.9 s does nothing and one at 105 s ends the session.
  if (!idle_deadline_ || now < *idle_deadline_) return;
  idle_deadline_.reset();
  rotor_.EndSession(id_, "tracking ended: the tracking serial line sent no target");
  // The line is still there: only its targets are forgotten.
  if (!name_.empty()) rotor_.NameSession(id_, name_);
}

Status SerialRotorSession::Execute(const SerialRotorCommand& c) {
  const bool moves = c.op == SerialRotorOp::kSetTarget || c.op == SerialRotorOp::kPark ||
                     c.op == SerialRotorOp::kTurnRight || c.op == SerialRotorOp::kTurnLeft ||
                     c.op == SerialRotorOp::kTurnUp || c.op == SerialRotorOp::kTurnDown;
  // Reads and stops skip both checks, so a stop goes through even while another client owns the
  // rotor.
  if (moves) {
    // A move nothing can carry out is refused, not taken in silence.
    if (Status fault = rotor_.Fault(); !fault.ok()) {
      return fault.WithPrefix("refused: ");
    }
    if (Status control = rotor_.CheckControl(id_); !control.ok()) {
      return control.WithPrefix("refused: ");
    }
  }
  switch (c.op) {
    case SerialRotorOp::kNone:
      return Status::Ok();
    case SerialRotorOp::kReadPosition:
      last_read_ = rotor_.GetPosition();
      return Status::Ok();
    case SerialRotorOp::kSetTarget: {
      const RotorConfig& config = rotor_.config();
      // Limits are inclusive, and an absent axis is not checked. One bad axis refuses the whole
      // command before anything reaches the rotor.
      if ((c.azimuth && (*c.azimuth < config.min_az || *c.azimuth > config.max_az)) ||
          (c.elevation && (*c.elevation < config.min_el || *c.elevation > config.max_el))) {
        return Status::InvalidArgument("target outside the rotor's ranges");
      }
      rotor_.SetTarget(id_, c.azimuth, c.elevation);
      // Each accepted target pushes the deadline out again; refused ones leave it alone.
      idle_deadline_ = now_ + idle_;
      return Status::Ok();
    }
    case SerialRotorOp::kStop:
      rotor_.Stop(id_);
      break;
    case SerialRotorOp::kStopAzimuth:
      rotor_.StopAxis(id_, RotorAxis::kAzimuth);
      break;
    case SerialRotorOp::kStopElevation:
      rotor_.StopAxis(id_, RotorAxis::kElevation);
      break;
    // Turns return directly, leaving a pending deadline as it was.
    case SerialRotorOp::kTurnRight:
      rotor_.Turn(id_, TurnDirection::kRight);
      return Status::Ok();
    case SerialRotorOp::kTurnLeft:
      rotor_.Turn(id_, TurnDirection::kLeft);
      return Status::Ok();
    case SerialRotorOp::kTurnUp:
      rotor_.Turn(id_, TurnDirection::kUp);
      return Status::Ok();
    case SerialRotorOp::kTurnDown:
      rotor_.Turn(id_, TurnDirection::kDown);
      return Status::Ok();
    case SerialRotorOp::kPark:
      rotor_.Park(id_);
      break;
  }
  // A stop or park forgets every session's targets, this one's too.
  if (!rotor_.tracking()) idle_deadline_.reset();
  return Status::Ok();
}

}  // namespace zazo::zazod
