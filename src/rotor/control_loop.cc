#include "rotor/control_loop.h"

#include "board/control_latch.h"
#include "driver/driver.h"
#include "platform/interrupt_gate.h"
#include "rotor/position_conversion.h"
#include "zazo/zazo.h"

namespace zazo {
namespace {

// One axis of the loop, as data: which relays it has, which fields of the
// rotor record are its own, which status bit reports its stall.
struct LoopAxis {
  std::uint8_t rising_relay;   // Right / Up: raises the reading when the direction flag is 1
  std::uint8_t falling_relay;  // Left / Down
  std::uint8_t stop_first;     // relay whose stop condition the tick looks at first
  std::uint8_t stop_second;
  std::uint16_t stall_bit;
  std::int16_t RotorPosition::*element;
  std::int16_t RotorGeometry::*dir;
  std::int16_t RotorRecord::*stall_ref;
  std::uint16_t RotorRecord::*stall_count;
  std::uint16_t RotorRecord::*hold_off;
  void (*start)(Driver&, std::uint8_t);
  void (*stop)(Driver&);
};

constexpr LoopAxis kAzimuthAxis = {kLatchAzRight,
                                   kLatchAzLeft,
                                   kLatchAzRight,
                                   kLatchAzLeft,
                                   STALL_AZIM,
                                   &RotorPosition::azimuth,
                                   &RotorGeometry::azim_dir,
                                   &RotorRecord::azim_stall_ref,
                                   &RotorRecord::azim_stall_count,
                                   &RotorRecord::azim_hold_off,
                                   StartAzimuth,
                                   StopAzimuth};
constexpr LoopAxis kElevationAxis = {kLatchElUp,
                                     kLatchElDown,
                                     kLatchElDown,
                                     kLatchElUp,
                                     STALL_ELEV,
                                     &RotorPosition::elevation,
                                     &RotorGeometry::elev_dir,
                                     &RotorRecord::elev_stall_ref,
                                     &RotorRecord::elev_stall_count,
                                     &RotorRecord::elev_hold_off,
                                     StartElevation,
                                     StopElevation};

RotorPosition LastReading(const RotorRecord& r) {
  return RotorPosition{r.raw_position.azimuth.Get(), r.raw_position.elevation.Get()};
}

// The dead-band and stop comparisons are made on the exact values, not on
// 16-bit sums: a dead band or target near the 16-bit limits must not wrap
// into a start or keep a relay on past its target. For every value the
// 16-bit sums can hold, the result is the same.
bool BeyondAbove(int p, int t, int dead_band) { return p + dead_band < t; }
bool BeyondBelow(int p, int t, int dead_band) { return p >= dead_band && p - dead_band > t; }

// Whether `relay` moves this axis towards higher readings.
bool Rising(const Driver& d, const LoopAxis& axis, std::uint8_t relay) {
  return (relay == axis.rising_relay) == (d.rotor.geometry.*axis.dir == 1);
}

bool ReachedTarget(const Driver& d, const LoopAxis& axis, std::uint8_t relay) {
  const int p = LastReading(d.rotor).*axis.element;
  const int t = d.rotor.raw_target.*axis.element;
  return Rising(d, axis, relay) ? p >= t - 1 : p <= t + 1;
}

// Starts the axis towards the raw target if it lies beyond the dead band.
// Gate held by the caller.
void StartTowardsTarget(Driver& d, const LoopAxis& axis, int dead_band) {
  d.platform.gate->AssertHeld();
  const std::uint16_t hold_off = d.rotor.*axis.hold_off;
  if (hold_off != 0 && hold_off <= kStallHoldOffTicks) return;
  const int p = LastReading(d.rotor).*axis.element;
  const int t = d.rotor.raw_target.*axis.element;
  const bool dir_up = d.rotor.geometry.*axis.dir == 1;
  const bool target_above = BeyondAbove(p, t, dead_band);
  const bool target_below = BeyondBelow(p, t, dead_band);
  // NeedAzimRight / NeedElevUp, then NeedAzimLeft / NeedElevDown: with
  // direction 1 the Right (Up) relay raises the reading, with 0 it lowers it.
  const bool need_rising_relay = dir_up ? target_above : target_below;
  const bool need_falling_relay = dir_up ? target_below : target_above;
  if (need_rising_relay) {
    axis.start(d, axis.rising_relay);
  } else if (need_falling_relay) {
    axis.start(d, axis.falling_relay);
  }
}

void CheckStall(Driver& d, const LoopAxis& axis, std::int16_t reading) {
  d.platform.gate->AssertHeld();
  if (!RelayOn(d, axis.rising_relay) && !RelayOn(d, axis.falling_relay)) return;
  RotorRecord& r = d.rotor;
  const int ref = r.*axis.stall_ref;
  if (reading < ref - 1 || reading > ref + 1) {
    r.*axis.stall_ref = reading;
    r.*axis.stall_count = 0;
    r.*axis.hold_off = 0;
    r.rotor_status = static_cast<std::uint16_t>(r.rotor_status & ~axis.stall_bit);
    return;
  }
  ++(r.*axis.stall_count);
  if (r.*axis.stall_count > kStallTicks) {
    r.rotor_status = static_cast<std::uint16_t>(r.rotor_status | axis.stall_bit);
    axis.stop(d);
    r.*axis.stall_count = 0;
    r.*axis.hold_off = 0;
  }
}

void CheckStop(Driver& d, const LoopAxis& axis) {
  d.platform.gate->AssertHeld();
  for (std::uint8_t relay : {axis.stop_first, axis.stop_second}) {
    if (RelayOn(d, relay)) {
      if (ReachedTarget(d, axis, relay)) axis.stop(d);
      return;
    }
  }
  // An idle axis is switched off again every tick, and while tracking it
  // reports where it was sent rather than the jitter of its readings; but an
  // axis that a stall stopped short of its target reports where it is, until
  // movement clears the stall, so that a tracker never sees a jammed rotor
  // as on target.
  axis.stop(d);
  if (d.rotor.tracking == 1 && (d.rotor.rotor_status & axis.stall_bit) == 0) {
    d.rotor.position.*axis.element = d.rotor.target.*axis.element;
  }
}

void StopBothAxes(Driver& d) {
  StopAzimuth(d);
  StopElevation(d);
}

// Replaces the periodic tick. A refused timer leaves no tick to stop what
// runs, so both axes are switched off and stay off (SetRotorTarget starts
// nothing while TickTimer is 0). Gate held by the caller.
void RestartTick(Driver& d, std::uint16_t period_ms) {
  d.platform.gate->AssertHeld();
  TimerService& timers = *d.platform.timers;
  timers.TimeKillEvent(d.rotor.tick_timer);
  d.rotor.tick_timer =
      timers.TimeSetEvent(period_ms, kTimerResolutionMs, &d, kTickUser, TimerKind::kPeriodic);
  if (d.rotor.tick_timer == 0) StopBothAxes(d);
}

void CancelPark(Driver& d) {
  d.platform.gate->AssertHeld();
  if (d.rotor.park_timer == 0) return;
  d.platform.timers->TimeKillEvent(d.rotor.park_timer);
  d.rotor.park_timer = 0;
}

// A delay of 0 ms, or the 16-bit remainder of a negative product, would
// mean "never" or "in 64 s" on some timers; a park time of 0 or below parks
// as soon as the timer can.
std::uint16_t ParkDelayMs(std::int16_t park_time) {
  if (park_time <= 0) return kTimerResolutionMs;
  return static_cast<std::uint16_t>(park_time * 1000);
}

}  // namespace

void EnableRotor(Driver& d) {
  {
    GateLock lock(*d.platform.gate);
    DeriveGeometry(d);
    d.rotor.target = RotorPosition{};
    StopBothAxes(d);
    // The position is a reading from the enable on, never a made-up (0, 0)
    // until the first tick: a target that comes before that tick is decided
    // on where the rotor stands (a reload, say, while it points at 197/59),
    // and the position read back is where it is.
    const RotorPosition raw = ReadRotorAdc(d);
    d.rotor.raw_position.azimuth = raw.azimuth;
    d.rotor.raw_position.elevation = raw.elevation;
    RawToDegrees(d, d.rotor.position, raw);
  }
  // A second enable keeps the resolution it already holds.
  if (d.rotor.enabled == 0) {
    d.rotor.resolution_held = d.platform.timers->TimeBeginPeriod(kTimerResolutionMs) == 0;
  }
  GateLock lock(*d.platform.gate);
  d.rotor.enabled = 1;
  RestartTick(d, kIdleTickMs);
}

void DisableRotor(Driver& d) {
  {
    GateLock lock(*d.platform.gate);
    d.platform.timers->TimeKillEvent(d.rotor.tick_timer);
    d.rotor.tick_timer = 0;
    CancelPark(d);
  }
  if (d.rotor.resolution_held != 0) d.platform.timers->TimeEndPeriod(kTimerResolutionMs);
  d.rotor.resolution_held = 0;
  d.rotor.enabled = 0;
  GateLock lock(*d.platform.gate);
  StopBothAxes(d);
}

std::uint16_t StartTracking(Driver& d) {
  GateLock lock(*d.platform.gate);
  if (d.rotor.enabled != 0) {
    CancelPark(d);
    RestartTick(d, kTrackingTickMs);
  }
  d.rotor.target = d.rotor.position;
  d.rotor.tracking = 1;
  return 0;
}

std::uint16_t StopTracking(Driver& d) {
  GateLock lock(*d.platform.gate);
  RotorRecord& r = d.rotor;
  r.tracking = 0;
  if (d.rotor.calibration.ParkTime > kMaxParkTime) d.rotor.calibration.ParkTime = kMaxParkTime;
  if (r.enabled != 0) {
    RestartTick(d, kIdleTickMs);
    // A park already pending stays the only one: it parks when it expires.
    if (r.park_timer == 0) {
      r.park_timer =
          d.platform.timers->TimeSetEvent(ParkDelayMs(d.rotor.calibration.ParkTime),
                                          kTimerResolutionMs, &d, kParkUser, TimerKind::kOneShot);
    }
  }
  if ((r.rotor_status & STALL_ELEV) != 0) {
    r.rotor_status = static_cast<std::uint16_t>(r.rotor_status & ~STALL_ELEV);
    r.elev_stall_count = 0;
    r.elev_hold_off = 0;
  }
  if ((r.rotor_status & STALL_AZIM) != 0) {
    r.rotor_status = static_cast<std::uint16_t>(r.rotor_status & ~STALL_AZIM);
    r.azim_stall_count = 0;
    r.azim_hold_off = 0;
  }
  StopBothAxes(d);
  return 0;
}

std::uint16_t SetRotorTarget(Driver& d, std::uint16_t, std::int16_t azimuth,
                             std::int16_t elevation) {
  // Held over the stores too, so a tick never sees half a target.
  GateLock lock(*d.platform.gate);
  RotorRecord& r = d.rotor;
  r.target = RotorPosition{azimuth, elevation};
  DegreesToRaw(d, r.raw_target, r.target);
  // Without a running tick nothing would switch a started relay off again.
  if (r.tick_timer != 0) {
    if (AzimuthCalibrated(d.rotor.geometry)) {
      StartTowardsTarget(d, kAzimuthAxis, d.rotor.calibration.AzimDeadBandDec);
    }
    if (ElevationCalibrated(d.rotor.geometry)) {
      StartTowardsTarget(d, kElevationAxis, d.rotor.calibration.ElevDeadBandDec);
    }
  }
  return r.rotor_status;
}

std::uint16_t SetHostTarget(Driver& d, std::int16_t azimuth, std::int16_t elevation) {
  // A park armed when tracking stopped would turn the rotor away from this
  // newer target when it expires: the host's latest word wins. A stop or a
  // tracker leaving with no target after it still parks.
  GateLock lock(*d.platform.gate);
  CancelPark(d);
  return SetRotorTarget(d, 0, azimuth, elevation);
}

std::uint16_t GetRotorPosition(Driver& d, std::uint16_t, std::int16_t* azimuth,
                               std::int16_t* elevation) {
  GateLock lock(*d.platform.gate);
  if (azimuth != nullptr) *azimuth = d.rotor.position.azimuth;
  if (elevation != nullptr) *elevation = d.rotor.position.elevation;
  return d.rotor.rotor_status;
}

void ZlmTick(Driver& d, std::uint16_t, std::uint16_t, std::uint32_t user, std::uint32_t,
             std::uint32_t) {
  GateLock lock(*d.platform.gate);
  RotorRecord& r = d.rotor;
  const RotorPosition raw = ReadRotorAdc(d);
  r.raw_position.azimuth = raw.azimuth;
  r.raw_position.elevation = raw.elevation;
  RawToDegrees(d, r.position, raw);

  if (user != 0) {
    SetRotorTarget(d, 0, d.rotor.calibration.ParkAzim, d.rotor.calibration.ParkElev);
    CancelPark(d);
  }

  CheckStall(d, kElevationAxis, raw.elevation);
  CheckStall(d, kAzimuthAxis, raw.azimuth);
  if ((r.rotor_status & STALL_AZIM) != 0) ++r.azim_hold_off;
  if ((r.rotor_status & STALL_ELEV) != 0) ++r.elev_hold_off;

  CheckStop(d, kAzimuthAxis);
  CheckStop(d, kElevationAxis);
}

// The records layer declares the timer callback and the rotor layer, which
// owns the tick, supplies it: the records stay below every subsystem.
void Driver::OnTimer(std::uint16_t timer_id, std::uint16_t message, std::uint32_t user,
                     std::uint32_t dw1, std::uint32_t dw2) {
  ZlmTick(*this, timer_id, message, user, dw1, dw2);
}

}  // namespace zazo
