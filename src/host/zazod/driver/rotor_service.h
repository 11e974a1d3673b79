#ifndef ZAZO_HOST_ZAZOD_DRIVER_ROTOR_SERVICE_H_
#define ZAZO_HOST_ZAZOD_DRIVER_ROTOR_SERVICE_H_

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "host/common/logger.h"
#include "host/common/session_id.h"
#include "host/zazod/driver/driver_port.h"
#include "host/zazod/driver/rotor_end_stops.h"
#include "platform/clock.h"
#include "platform/status.h"

namespace zazo::zazod {

// What the rotor service needs from the settings: the park position (the
// driver's ParkAzim/ParkElev) and the ranges it accepts and advertises.
struct RotorConfig {
  std::int16_t park_azim = 270;
  std::int16_t park_elev = 0;
  std::int16_t park_time = 30;  // seconds, for the log line only
  // The driver wraps any azimuth into 0..359, so the accepted range is that
  // of hamlib's own daemons; elevation is the calibrated Down..Up span.
  double min_az = -180.0;
  double max_az = 450.0;
  double min_el = 0.0;
  double max_el = 180.0;
  // Where a turn by hand drives each axis (serial command sets).
  RotorEndStops end_stops;
};

enum class RotorAxis { kAzimuth, kElevation };

// The driver's park rules: a ParkTime above 65 s runs as 65 s (the driver
// lowers it in memory at the stop), and 0 or below parks as soon as its
// timer can (50 ms).
inline constexpr std::int16_t kDriverMaxParkTimeS = 65;
inline std::int16_t DriverParkTime(std::int16_t park_time) {
  return park_time > kDriverMaxParkTimeS ? kDriverMaxParkTimeS : park_time;
}
inline std::int64_t DriverParkDelayMicros(std::int16_t park_time) {
  if (park_time <= 0) return 50'000;
  return std::int64_t{DriverParkTime(park_time)} * 1'000'000;
}

// Told of the rotor service's tracking sessions and parks, on the host
// loop, after the driver has been told.
class RotorObserver {
 public:
  virtual void TrackingStarted(std::string_view client) = 0;
  // Tracking ended; the driver parks at (park_az, park_el) after
  // DriverParkDelayMicros(park_time_s), unless a park was pending already,
  // which stays the one it makes (negative: no park follows).
  virtual void TrackingStopped(std::string_view why, std::int16_t park_az, std::int16_t park_el,
                               std::int16_t park_time_s) = 0;
  // A park asked for now (K).
  virtual void Parking(std::string_view why, std::int16_t park_az, std::int16_t park_el) = 0;
  // The park that TrackingStopped announced will not come: a target sent
  // since has cancelled it.
  virtual void ParkCancelled() {}

 protected:
  virtual ~RotorObserver() = default;
};
enum class TurnDirection { kRight, kLeft, kUp, kDown };

// The rotor as every rotctld session shares it, over ROTORMESSAGE.
//
// Tracking rule: the first target a connection sends is a one-shot move (the
// driver drives there and stays). A connection that sends a second target
// is a tracker: the first such starts the driver's tracking, and tracking
// stops (and the driver parks after ParkTime) when the last tracker
// disconnects, or when any connection sends stop or park. A target sent
// while that park is still to come cancels it (the driver's rule): the
// rotor stays where it was last sent. A park that comes is logged with the
// reason tracking ended: by the observer, or without one at the first
// position read after it (with a clock, see set_clock).
//
// Owner rule (unless shared control): the tracker owns the rotor, and is
// the only tracker. While it tracks, every other connection's targets,
// turns and parks are refused (CheckControl), each refused connection
// logged once with the owner's name; reads are theirs as before, and a stop
// from anyone ends the tracking and so the ownership. The owner's stop,
// its disconnect or its idle end release it too. With shared control every
// connection may target at any time, and tracking lasts until the last
// tracker leaves.
//
// Host loop only.
class RotorService {
 public:
  struct Position {
    std::int16_t azimuth = 0;
    std::int16_t elevation = 0;
    std::uint16_t status = 0;  // RotorStatus: STALL_AZIM / STALL_ELEV
  };

  RotorService(DriverPort& driver, const RotorConfig& config, Logger& log)
      : driver_(driver), config_(config), log_(log) {}

  const RotorConfig& config() const { return config_; }

  // The clock of the driver's timers, so that the park the driver makes
  // ParkTime after tracking ends is logged when it happens. Without one,
  // only the stop is logged.
  void set_clock(const Clock* clock) { clock_ = clock; }
  // Set before the first session; may stay null.
  void set_observer(RotorObserver* observer) { observer_ = observer; }
  // A session as NameSession named it, or "connection N".
  std::string SessionName(SessionId session) const;

  // Called before the park settings are used (K, and the log line when
  // tracking stops) to bring them up to date: the setup dialogs may have
  // saved new ones while the daemon runs.
  using ParkReader = std::function<void(RotorConfig&)>;
  void set_park_reader(ParkReader reader) { park_reader_ = std::move(reader); }
  // Reads the ranges and end stops again (the calibration may have changed
  // them); called once the setup dialogs, whose wizard calibrates, have
  // ended.
  void set_limits_reader(ParkReader reader) { limits_reader_ = std::move(reader); }
  void RefreshLimits() {
    if (limits_reader_) limits_reader_(config_);
  }
  // Ok while the rotor can move; else why it cannot move at all: the
  // host's view of what the driver does not report, such as a refused tick
  // timer.
  using FaultReader = std::function<Status()>;
  void set_fault_reader(FaultReader reader) { fault_reader_ = std::move(reader); }
  // What the fault reader says now (Ok, or why nothing can move the rotor);
  // logs when that changes.
  Status Fault();
  bool tracking() const { return trackers_ != 0; }

  // Off by default: the owner rule holds.
  void set_shared_control(bool shared) { shared_control_ = shared; }
  bool shared_control() const { return shared_control_; }
  // How the log and the page name a connection ("rotctld 127.0.0.1:40112");
  // forgotten at EndSession.
  void NameSession(SessionId session, std::string name);
  // Ok when `session` may move the rotor now; else why not (another
  // connection owns it), logged the first time each connection is refused
  // by each owner.
  Status CheckControl(SessionId session);
  // The owner's name while one tracks under the owner rule; empty otherwise.
  std::string owner_name() const;
  // The same without a copy (a session without a name is "a client"); valid
  // until the next call that changes the sessions.
  std::string_view owner_view() const;
  // The last target sent to the driver (whole degrees, as sent), until a stop.
  struct Target {
    std::int16_t azimuth;
    std::int16_t elevation;
  };
  std::optional<Target> target() const { return target_; }

  // Precondition: az and el lie within the configured ranges. Rounds to whole
  // degrees (the driver's unit) and sets the target.
  std::uint16_t SetTarget(SessionId session, double azimuth, double elevation);
  Position GetPosition();
  // Stops tracking and both axes.
  void Stop(SessionId session);
  // The page takes the rotor over: a stop, logged as such, if one tracks.
  void TakeOver() {
    if (tracking()) StopTracking("tracking ended: taken over from the setup page");
  }
  // Stops tracking if it runs and targets (ParkAzim, ParkElev).
  void Park(SessionId session);
  // The connection is gone; if it was the last tracker, tracking stops,
  // logged with `why`.
  void EndSession(SessionId session, const char* why = "tracking ended: the tracking client left");

  // For command sets that can set one axis alone: an axis left out keeps
  // its target, or its position when there is none since the last stop.
  // Counts towards the tracking rule as SetTarget does. Precondition as
  // SetTarget's for the axes given.
  std::uint16_t SetTarget(SessionId session, std::optional<double> azimuth,
                          std::optional<double> elevation);
  // Stops one axis. While tracking runs this is a stop (tracking ends, both
  // axes stop); otherwise the axis is retargeted where it stands, so its
  // relay goes off at the next tick, and the other keeps its target.
  void StopAxis(SessionId session, RotorAxis axis);
  // Turns one axis by hand: targets the end of its travel in that direction
  // (config().end_stops, as of the last RefreshLimits), keeping the other
  // axis's target. Not a target for the tracking rule: a tracker's next
  // target takes over.
  void Turn(SessionId session, TurnDirection direction);

  // The driver is about to be closed and loaded again (or disabled and
  // enabled by the setup): its tracking ends and its relays go off, but the
  // operator's intent is kept: the sessions stay one-shot senders or
  // trackers as they were. Resume, once the driver is enabled again, gives
  // it the intent again: tracking, if a tracker held it, and the last
  // target, one-shot or a tracker's; or, when tracking had ended and its
  // park was pending, the park, ParkTime after the restart. The enable has
  // read the rotor, so the target is decided on where it stands. `why` names the occasion in the
  // log ("reload", ...).
  void Suspend();
  void Resume(const char* why);
  // The settings as the reloaded driver has them.
  void set_config(const RotorConfig& config) { config_ = config; }

 private:
  void StopTracking(const char* why);
  // The target an axis keeps when a command leaves it out.
  Target KeptTarget();
  // Sends a target that is no target of the tracking rule.
  void SendTarget(Target t);
  std::uint16_t DriveTo(Target t);
  // Logs the park once its time has come, if nothing cancelled it.
  void NotePark();
  // A target was sent: the pending park, if any, will not come.
  void CancelPark();

  // The park the driver has pending since tracking last ended: when it
  // comes (clock micros) and why tracking ended.
  struct PendingPark {
    std::int64_t due_micros;
    std::string why;
  };

  DriverPort& driver_;
  RotorConfig config_;
  Logger& log_;
  ParkReader park_reader_;
  ParkReader limits_reader_;
  FaultReader fault_reader_;
  std::string fault_;  // as last logged
  // One session as the tracking and owner rules know it. A stop forgets
  // every session's targets and refusals; EndSession forgets the session.
  struct Session {
    std::string name;       // as NameSession gave it; empty: "connection N"
    bool targeted = false;  // has sent a target since the last stop
    bool tracker = false;   // has sent two or more: a tracker
    bool refused = false;   // told of the owner in force
  };
  // The owner under the owner rule: the first tracker; null when none.
  const std::pair<const SessionId, Session>* FirstTracker() const;
  // Every session's targets and refusals forgotten, as a stop does.
  void ForgetTargets();
  std::map<SessionId, Session> sessions_;
  std::size_t trackers_ = 0;  // sessions_ with tracker set
  std::optional<Target> target_;
  const Clock* clock_ = nullptr;
  std::optional<PendingPark> park_;
  bool shared_control_ = false;
  RotorObserver* observer_ = nullptr;
  // What Suspend kept for Resume.
  struct Intent {
    bool tracking = false;
    std::optional<Target> target;
    std::optional<std::string> parking;  // why tracking ended, while its park was pending
  };
  std::optional<Intent> suspended_;
};

}  // namespace zazo::zazod

#endif  // ZAZO_HOST_ZAZOD_DRIVER_ROTOR_SERVICE_H_
