#ifndef ZAZO_PLATFORM_CLOCK_H_
#define ZAZO_PLATFORM_CLOCK_H_

#include <cstdint>

namespace zazo {

// Monotonic time. The driver reads it to bound its serial waits in time; the
// simulated board reads it for its mechanics and its wire time. The timers,
// the simulator and the driver read the same clock, so a virtual-time test of
// the whole loop is exact.
//
// Threading: NowMicros() may be called from any thread at any time, the
// timer callback included; it never blocks and never fails. A clock that
// stands still while the driver polls a port makes a serial wait on a dead
// port last for ever: a virtual clock must move with the port accesses (in
// tests, BusCycleTime).
class Clock {
 public:
  virtual ~Clock() = default;
  // Microseconds since an arbitrary start; never decreases.
  virtual std::int64_t NowMicros() const = 0;
};

}  // namespace zazo

#endif  // ZAZO_PLATFORM_CLOCK_H_
