#include "host/zazod/serial/serial_rotor_session.h"

#include "host/zazod/serial/easycomm_protocol.h"

namespace zazo::zazod {

const char* SerialCommandSetName(SerialCommandSet set) {
  return set == SerialCommandSet::kEasycomm ? "Easycomm" : "GS-232";
}

SerialRotorSession::Reply SerialRotorSession::HandleLine(std::string_view line,
                                                         Clock::time_point now) {
  return set_ == SerialCommandSet::kEasycomm ? HandleEasycomm(line, now) : HandleGs232(line, now);
}

SerialRotorSession::Reply SerialRotorSession::RefuseOverlongLine() const {
  // GS-232 answers what it cannot read with its error reply; Easycomm has none.
  return {set_ == SerialCommandSet::kEasycomm ? "" : std::string(kGs232ErrorReply),
          "line too long, skipped"};
}

void SerialRotorSession::OnIdle(Clock::time_point now) {
  if (!idle_deadline_ || now < *idle_deadline_) return;
  idle_deadline_.reset();
  rotor_.EndSession(id_, "tracking ended: the tracking serial line sent no target");
}

Status SerialRotorSession::Execute(const SerialRotorCommand& c, Clock::time_point now) {
  const bool moves = c.op == SerialRotorOp::kSetTarget || c.op == SerialRotorOp::kPark ||
                     c.op == SerialRotorOp::kTurnRight || c.op == SerialRotorOp::kTurnLeft ||
                     c.op == SerialRotorOp::kTurnUp || c.op == SerialRotorOp::kTurnDown;
  if (moves) {
    // A move nothing can carry out is refused, not taken in silence.
    if (Status fault = rotor_.Fault(); !fault.ok()) {
      return Status::Error(fault.code(), "refused: " + fault.message());
    }
    if (Status control = rotor_.CheckControl(id_); !control.ok()) {
      return Status::Error(control.code(), "refused: " + control.message());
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
      if ((c.azimuth && (*c.azimuth < config.min_az || *c.azimuth > config.max_az)) ||
          (c.elevation && (*c.elevation < config.min_el || *c.elevation > config.max_el))) {
        return Status::InvalidArgument("target outside the rotor's ranges");
      }
      rotor_.SetTarget(id_, c.azimuth, c.elevation);
      idle_deadline_ = now + idle_;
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

SerialRotorSession::Reply SerialRotorSession::HandleGs232(std::string_view line,
                                                          Clock::time_point now) {
  Gs232Request request = ParseGs232(line);
  Reply reply;
  if (request.reply == Gs232Request::Reply::kError) {
    return {std::string(kGs232ErrorReply), "not a command this controller knows"};
  }
  if (Status executed = Execute(request.command, now); !executed.ok()) {
    reply.problem = executed.message();
    reply.bytes = kGs232ErrorReply;
    return reply;
  }
  const Gs232Model model = set_ == SerialCommandSet::kGs232A ? Gs232Model::kA : Gs232Model::kB;
  reply.bytes = FormatGs232Position(model, request.reply, last_read_.azimuth, last_read_.elevation);
  return reply;
}

SerialRotorSession::Reply SerialRotorSession::HandleEasycomm(std::string_view line,
                                                             Clock::time_point now) {
  EasycommRequest request = ParseEasycomm(line);
  Reply reply;
  for (const SerialRotorCommand& c : request.commands) {
    if (Status executed = Execute(c, now); !executed.ok()) {
      request.ignored.push_back(executed.message());
    }
  }
  for (const std::string& ignored : request.ignored) {
    reply.problem += (reply.problem.empty() ? "ignored: " : ", ") + ignored;
  }
  reply.bytes =
      FormatEasycommReply(request.reads, last_read_.azimuth, last_read_.elevation, version_);
  return reply;
}

}  // namespace zazo::zazod
