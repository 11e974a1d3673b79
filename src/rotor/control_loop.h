#ifndef ZAZO_ROTOR_CONTROL_LOOP_H_
#define ZAZO_ROTOR_CONTROL_LOOP_H_

#include <cstdint>

namespace zazo {

struct Driver;

// The rotor control loop. A periodic timer ticks once a second (four times a
// second while tracking); each tick samples both axes, converts them to
// degrees, stops a stalled axis and switches an axis off at its target.
// Relays are switched on only by SetRotorTarget.
//
// Threading: every operation but ZlmTick runs on the host thread, one at a
// time; ZlmTick runs on the timer's context and may preempt them. Each
// host-side operation holds the interrupt gate over all that it shares with
// the tick (targets, relays, timer records), so the tick sees it whole. The
// timer service is called with the gate held. Nothing allocates.

// Timer parameters.
inline constexpr std::uint16_t kTimerResolutionMs = 50;
inline constexpr std::uint16_t kIdleTickMs = 1000;
inline constexpr std::uint16_t kTrackingTickMs = 250;
inline constexpr std::uint32_t kTickUser = 0;            // user value of the periodic tick
inline constexpr std::uint32_t kParkUser = 1;            // user value of the one-shot park
inline constexpr std::int16_t kMaxParkTime = 65;         // seconds; fits 16-bit ms
inline constexpr std::uint16_t kStallTicks = 8;          // ticks without movement allowed
inline constexpr std::uint16_t kStallHoldOffTicks = 60;  // ticks before a restart

// DRV_ENABLE: derives the geometry, resets the target to (0, 0), switches
// both axes off, reads both A/D channels into the position (as a tick
// does, with the same bounded polls), requests the timer resolution and
// starts the idle tick. A second enable without a disable re-derives and restarts the tick
// in place: one periodic timer, one resolution request. When the tick timer
// is refused, TickTimer stays 0 and no relay is started until a later tick
// timer is granted.
void EnableRotor(Driver& d);
// DRV_DISABLE: cancels the tick and any pending park, releases the
// resolution, switches both axes off. Harmless when not enabled.
void DisableRotor(Driver& d);
// Switches to the 250 ms tick, cancels a pending park, copies Position into
// Target and sets Tracking. Returns 0. Before enable it only sets the record.
std::uint16_t StartTracking(Driver& d);
// Clears Tracking, returns to the 1000 ms tick, arms the park timer unless a
// park is already pending, clears the stall bits and switches both axes off.
// ParkTime above 65 is lowered to 65 in memory; 0 or below parks after one
// timer resolution (50 ms). Returns 0. Before enable no timer is started.
std::uint16_t StopTracking(Driver& d);
// Stores the target in degrees and raw counts and starts each axis whose
// target lies beyond its dead band, unless the axis is held off after a
// stall, uncalibrated (zero span), or no tick runs to stop it again.
// Returns RotorStatus. `device` is ignored.
std::uint16_t SetRotorTarget(Driver& d, std::uint16_t device, std::int16_t azimuth,
                             std::int16_t elevation);
// The host's target (ROTOR_SET_TARGET): a park still pending from the last
// StopTracking is cancelled first, so the target the host asked for last
// is the one the rotor keeps; then as SetRotorTarget. The park tick's own
// target goes to SetRotorTarget directly.
std::uint16_t SetHostTarget(Driver& d, std::int16_t azimuth, std::int16_t elevation);
// Stores both values of Position (from one tick) through the non-null
// pointers and returns RotorStatus. Position holds the measured degrees,
// except that while tracking an axis at rest reports its target, unless a
// stall stopped it (its stall bit is set). `device` is ignored.
std::uint16_t GetRotorPosition(Driver& d, std::uint16_t device, std::int16_t* azimuth,
                               std::int16_t* elevation);
// ZLMTICK: one tick. `user` nonzero marks the park timer; the other values
// are not used. Takes the gate (which the timer service already holds).
void ZlmTick(Driver& d, std::uint16_t timer_id, std::uint16_t message, std::uint32_t user,
             std::uint32_t dw1, std::uint32_t dw2);

}  // namespace zazo

#endif  // ZAZO_ROTOR_CONTROL_LOOP_H_
