#include "host/zazod/driver/rotor_service.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "zazo/zazo.h"

namespace zazo::zazod {
namespace {

std::intptr_t WholeDegrees(double degrees) {
  return static_cast<std::intptr_t>(std::lround(degrees));
}

}  // namespace

std::uint16_t RotorService::SetTarget(SessionId session, double azimuth, double elevation) {
  Session& s = sessions_[session];
  const bool second = s.targeted && !s.tracker;
  s.targeted = true;
  if (second) {
    s.tracker = true;
    ++trackers_;
  }
  if (second && trackers_ == 1) {
    // A second target from one connection is a tracker at work (Gpredict
    // re-sends every cycle); the driver's tracking mode samples four times a
    // second and parks when it ends.
    driver_.RotorMessage(ROTOR_START_TRACKING, 0, 0);
    // With shared control the tracker owns nothing, but the line still
    // names who started tracking.
    const std::string tracker = SessionName(session);
    log_.Line(Severity::kNotice, "rotor: tracking started for " + tracker);
    if (observer_) observer_->TrackingStarted(tracker);
  }
  CancelPark();  // the driver cancels a pending park for a new target
  target_ = Target{static_cast<std::int16_t>(WholeDegrees(azimuth)),
                   static_cast<std::int16_t>(WholeDegrees(elevation))};
  return DriveTo(*target_);
}

std::uint16_t RotorService::DriveTo(Target t) {
  return driver_.RotorMessage(ROTOR_SET_TARGET, t.azimuth, t.elevation);
}

void RotorService::NameSession(SessionId session, std::string name) {
  sessions_[session].name = std::move(name);
}

const std::pair<const SessionId, RotorService::Session>* RotorService::FirstTracker() const {
  if (trackers_ == 0) return nullptr;
  for (const auto& entry : sessions_) {
    if (entry.second.tracker) return &entry;
  }
  return nullptr;
}

void RotorService::ForgetTargets() {
  for (auto& [id, session] : sessions_) {
    session.targeted = false;
    session.tracker = false;
    session.refused = false;
  }
  trackers_ = 0;
}

std::string RotorService::owner_name() const {
  if (shared_control_) return {};
  const auto* owner = FirstTracker();
  return owner != nullptr ? SessionName(owner->first) : std::string();
}

std::string_view RotorService::owner_view() const {
  if (shared_control_) return {};
  const auto* owner = FirstTracker();
  if (owner == nullptr) return {};
  return owner->second.name.empty() ? std::string_view("a client")
                                    : std::string_view(owner->second.name);
}

Status RotorService::CheckControl(SessionId session) {
  if (shared_control_ || !tracking()) return Status::Ok();
  Session& s = sessions_[session];
  if (s.tracker) return Status::Ok();
  const std::string owner = owner_name();
  if (!s.refused) {
    s.refused = true;
    log_.Line(Severity::kNotice, "rotor: refusing targets from " + SessionName(session) + ": " +
                                     owner + " is tracking (a stop from anyone ends it)");
  }
  return Status::Error(StatusCode::kUnavailable, owner + " is tracking");
}

Status RotorService::Fault() {
  Status fault = fault_reader_ ? fault_reader_() : Status::Ok();
  if (fault.message() != fault_) {
    log_.Line(fault.ok() ? Severity::kNotice : Severity::kWarning,
              fault.ok() ? std::string("rotor: can move again")
                         : "rotor: refusing targets: " + fault.message());
    fault_ = fault.message();
  }
  return fault;
}

RotorService::Position RotorService::GetPosition() {
  NotePark();
  std::int16_t az = 0;
  std::int16_t el = 0;
  Position p;
  p.status = driver_.RotorMessage(ROTOR_GET_POSITION, reinterpret_cast<std::intptr_t>(&az),
                                  reinterpret_cast<std::intptr_t>(&el));
  p.azimuth = az;
  p.elevation = el;
  return p;
}

void RotorService::StopTracking(const char* why) {
  if (park_reader_) park_reader_(config_);
  target_.reset();
  // A stop also forgets the one-shot targets, so a connection that carries
  // on after it has to send two targets again to be a tracker.
  ForgetTargets();
  driver_.RotorMessage(ROTOR_STOP_TRACKING, 0, 0);
  // A park already pending stays the one the driver makes.
  if (!park_) {
    park_ = PendingPark{
        clock_ != nullptr ? clock_->NowMicros() + DriverParkDelayMicros(config_.park_time) : 0,
        why};
  }
  log_.Line(Severity::kNotice, std::string("rotor: ") + why + "; parking at " +
                                   std::to_string(config_.park_azim) + "/" +
                                   std::to_string(config_.park_elev) + " in " +
                                   std::to_string(config_.park_time) + " s");
  if (observer_) {
    // A ParkTime of 0 or below parks at once: still a park that follows.
    observer_->TrackingStopped(why, config_.park_azim, config_.park_elev,
                               std::max<std::int16_t>(config_.park_time, 0));
  }
}

std::string RotorService::SessionName(SessionId session) const {
  const auto it = sessions_.find(session);
  return it != sessions_.end() && !it->second.name.empty()
             ? it->second.name
             : "connection " + std::to_string(session);
}

void RotorService::Stop(SessionId) { StopTracking("stopped by a client"); }

void RotorService::Park(SessionId session) {
  if (park_reader_) park_reader_(config_);
  const std::string why = "asked by " + SessionName(session);
  if (tracking()) {
    ForgetTargets();
    driver_.RotorMessage(ROTOR_STOP_TRACKING, 0, 0);
    if (observer_) {
      observer_->TrackingStopped("tracking ended: parked " + why, config_.park_azim,
                                 config_.park_elev, 0);
    }
  }
  park_.reset();
  target_ = Target{config_.park_azim, config_.park_elev};
  driver_.RotorMessage(ROTOR_SET_TARGET, config_.park_azim, config_.park_elev);
  if (observer_) {
    observer_->Parking(why, config_.park_azim, config_.park_elev);
  } else {
    log_.Line(Severity::kNotice, "rotor: parking at " + std::to_string(config_.park_azim) + "/" +
                                     std::to_string(config_.park_elev) + ": " + why);
  }
}

void RotorService::NotePark() {
  // With an observer, the observer logs the park as it sees it come.
  if (!park_ || observer_ != nullptr || clock_ == nullptr ||
      clock_->NowMicros() < park_->due_micros) {
    return;
  }
  if (park_reader_) park_reader_(config_);
  log_.Line(Severity::kNotice, "rotor: parking at " + std::to_string(config_.park_azim) + "/" +
                                   std::to_string(config_.park_elev) + ": ParkTime " +
                                   std::to_string(config_.park_time) + " s after tracking ended (" +
                                   park_->why + ")");
  park_.reset();
}

void RotorService::CancelPark() {
  if (!park_) return;
  park_.reset();
  if (observer_) observer_->ParkCancelled();
}

void RotorService::Suspend() {
  // The driver's disable cancels its pending park: Resume arms it again.
  suspended_ =
      Intent{tracking(), target_, park_ ? std::optional<std::string>(park_->why) : std::nullopt};
  park_.reset();
  // The driver's own tracking ends with it (its disable stops the relays);
  // the sessions stay trackers or one-shot senders as they were.
  if (tracking()) driver_.RotorMessage(ROTOR_STOP_TRACKING, 0, 0);
}

void RotorService::Resume(const char* why) {
  if (!suspended_) return;
  const Intent intent = *suspended_;
  suspended_.reset();
  std::string kept;
  if (intent.tracking) {
    // Its start copies the position, read by the enable, into the target.
    driver_.RotorMessage(ROTOR_START_TRACKING, 0, 0);
    kept =
        "tracking (" + std::to_string(trackers_) + " tracker" + (trackers_ == 1 ? "" : "s") + ")";
  }
  if (intent.parking && !intent.tracking && !intent.target) {
    // Tracking had ended and the park was pending: it comes ParkTime after
    // the restart instead.
    if (park_reader_) park_reader_(config_);
    driver_.RotorMessage(ROTOR_STOP_TRACKING, 0, 0);
    park_ = PendingPark{
        clock_ != nullptr ? clock_->NowMicros() + DriverParkDelayMicros(config_.park_time) : 0,
        *intent.parking};
    kept = "the pending park, now in " + std::to_string(config_.park_time) + " s";
  }
  if (intent.target) {
    DriveTo(*intent.target);
    if (!kept.empty()) kept += " and ";
    kept += std::string(intent.tracking ? "the tracker's" : "the one-shot") + " target " +
            std::to_string(intent.target->azimuth) + "/" + std::to_string(intent.target->elevation);
  }
  log_.Line(Severity::kNotice,
            "rotor: " + std::string(why) + ": " +
                (kept.empty() ? std::string("no target to carry over") : "carried over " + kept));
}

std::uint16_t RotorService::SetTarget(SessionId session, std::optional<double> azimuth,
                                      std::optional<double> elevation) {
  if (!azimuth || !elevation) {
    const Target kept = KeptTarget();
    if (!azimuth) azimuth = kept.azimuth;
    if (!elevation) elevation = kept.elevation;
  }
  return SetTarget(session, *azimuth, *elevation);
}

RotorService::Target RotorService::KeptTarget() {
  if (target_) return *target_;
  Position p = GetPosition();
  return Target{p.azimuth, p.elevation};
}

void RotorService::StopAxis(SessionId session, RotorAxis axis) {
  if (tracking()) {
    Stop(session);
    return;
  }
  // SetRotorTarget never switches a relay off, but the next tick does once
  // the reading is within a count of the target or past it: a target where
  // the axis stands is a stop at the next tick.
  Position p = GetPosition();
  Target t = KeptTarget();
  if (axis == RotorAxis::kAzimuth) {
    t.azimuth = p.azimuth;
  } else {
    t.elevation = p.elevation;
  }
  SendTarget(t);
}

void RotorService::Turn(SessionId, TurnDirection direction) {
  Target t = KeptTarget();
  const RotorEndStops& ends = config_.end_stops;
  switch (direction) {
    case TurnDirection::kRight:
      t.azimuth = ends.azimuth_right;
      break;
    case TurnDirection::kLeft:
      t.azimuth = ends.azimuth_left;
      break;
    case TurnDirection::kUp:
      t.elevation = ends.elevation_up;
      break;
    case TurnDirection::kDown:
      t.elevation = ends.elevation_down;
      break;
  }
  SendTarget(t);
}

void RotorService::SendTarget(Target t) {
  CancelPark();
  target_ = t;
  DriveTo(t);
}

void RotorService::EndSession(SessionId session, const char* why) {
  const auto it = sessions_.find(session);
  if (it == sessions_.end()) return;
  const bool was_tracker = it->second.tracker;
  sessions_.erase(it);
  if (was_tracker && --trackers_ == 0) StopTracking(why);
}

}  // namespace zazo::zazod
