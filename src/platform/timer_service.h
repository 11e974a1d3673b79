#ifndef ZAZO_PLATFORM_TIMER_SERVICE_H_
#define ZAZO_PLATFORM_TIMER_SERVICE_H_

#include <cstdint>

namespace zazo {

enum class TimerKind : std::uint16_t {
  kOneShot = 0,   // TIME_ONESHOT: one callback after the delay
  kPeriodic = 1,  // TIME_PERIODIC: a callback every delay until killed
};

// Receives timer callbacks. Called with the interrupt gate held, one callback
// at a time across all timers of a service, never nested.
class TimerCallback {
 public:
  virtual ~TimerCallback() = default;
  virtual void OnTimer(std::uint16_t timer_id, std::uint16_t message, std::uint32_t user,
                       std::uint32_t dw1, std::uint32_t dw2) = 0;
};

// The multimedia timer operations.
//
// Threading: all four calls are made from the host thread, or from inside a
// callback (a callback may kill timers, its own included, without deadlock).
// Callbacks run on the service's own context: the test thread for the virtual
// clock, one timer thread for the real service.
class TimerService {
 public:
  virtual ~TimerService() = default;

  // Request and release a minimum timer resolution. Calls pair up; the
  // service counts them. Return 0 on success (TIMERR_NOERROR).
  virtual std::uint16_t TimeBeginPeriod(std::uint16_t resolution_ms) = 0;
  virtual std::uint16_t TimeEndPeriod(std::uint16_t resolution_ms) = 0;

  // Starts a timer calling `callback` (which must outlive the timer) with
  // `user` after `delay_ms`, once or periodically. Returns a nonzero
  // identifier, or 0 when the timer cannot be created.
  virtual std::uint16_t TimeSetEvent(std::uint16_t delay_ms, std::uint16_t resolution_ms,
                                     TimerCallback* callback, std::uint32_t user,
                                     TimerKind kind) = 0;

  // Cancels a timer. Once this returns, the timer calls back no more, even if
  // a due callback raced the kill. Unknown or already-dead identifiers, and
  // 0, are ignored.
  virtual void TimeKillEvent(std::uint16_t timer_id) = 0;
};

}  // namespace zazo

#endif  // ZAZO_PLATFORM_TIMER_SERVICE_H_
