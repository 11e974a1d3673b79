#ifndef ZAZO_PLATFORM_PAUSE_HINT_H_
#define ZAZO_PLATFORM_PAUSE_HINT_H_

#include <cstdint>

namespace zazo {

// A chance to give the processor away during a wait on the board.
//
// A serial controller takes a whole character time of its line to send a
// byte: about a millisecond at 9600 baud, 8 ms at 1200. The driver knows
// when the byte it wrote last will have left, and says so before it polls
// for the transmitter: the host may run others meanwhile instead of letting
// the poll spin a core for the whole character.
//
// Threading: called on the host thread only, never with the interrupt gate
// held and never from a timer callback. Cannot fail.
class PauseHint {
 public:
  virtual ~PauseHint() = default;
  // The driver expects nothing from the board for `micros` microseconds.
  // Returns before they have passed: a host that sleeps wakes early by its
  // own wake-up latency, so the poll that follows still finds the
  // transmitter as it comes up and the bytes' timing on the wire stays as
  // it was. Returning at once is always allowed (the driver then polls as
  // without the hint).
  virtual void Pause(std::uint32_t micros) = 0;
};

}  // namespace zazo

#endif  // ZAZO_PLATFORM_PAUSE_HINT_H_
