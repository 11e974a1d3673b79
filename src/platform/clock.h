#ifndef ZAZO_PLATFORM_CLOCK_H_
#define ZAZO_PLATFORM_CLOCK_H_

#include <cstdint>

namespace zazo {

// Monotonic time for the host side (the simulated board's mechanics). The
// timers and the simulator read the same clock, so a virtual-time test of the
// whole loop is exact. Not part of the driver's services.
class Clock {
 public:
  virtual ~Clock() = default;
  // Microseconds since an arbitrary start; never decreases.
  virtual std::int64_t NowMicros() const = 0;
};

}  // namespace zazo

#endif  // ZAZO_PLATFORM_CLOCK_H_
