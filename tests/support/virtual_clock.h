#ifndef ZAZO_TESTS_SUPPORT_VIRTUAL_CLOCK_H_
#define ZAZO_TESTS_SUPPORT_VIRTUAL_CLOCK_H_

#include <cstdint>
#include <vector>

#include "platform/clock.h"
#include "platform/interrupt_gate.h"
#include "platform/pause_hint.h"
#include "platform/port_io.h"
#include "platform/timer_service.h"

namespace zazo::testing {

// Timers, gate and clock in virtual time, for tests. Nothing happens until
// the test calls Advance(); due callbacks then run on the test thread, in
// time order (ties in creation order), one at a time, each under the gate.
// A callback may create and kill timers, its own included.
//
// Elapse() moves the clock by microseconds without running callbacks (the
// ones that fell due run at the next Advance, seeing the clock where it is):
// BusCycleTime uses it to make each port access take a bus cycle, so that a
// wait bounded in time ends on a virtual clock.
class VirtualClock : public InterruptGate, public TimerService, public Clock {
 public:
  struct Timer {
    std::uint16_t id;
    std::uint16_t delay_ms;
    std::uint16_t resolution_ms;
    TimerCallback* callback;
    std::uint32_t user;
    TimerKind kind;
    std::int64_t due_us;
  };

  // InterruptGate: a nesting count; the test can look at it.
  void Disable() override { ++gate_depth_; }
  void Enable() override;
  bool HeldByCaller() const override { return gate_depth_ > 0; }
  int gate_depth() const { return gate_depth_; }

  // TimerService.
  std::uint16_t TimeBeginPeriod(std::uint16_t resolution_ms) override;
  std::uint16_t TimeEndPeriod(std::uint16_t resolution_ms) override;
  std::uint16_t TimeSetEvent(std::uint16_t delay_ms, std::uint16_t resolution_ms,
                             TimerCallback* callback, std::uint32_t user, TimerKind kind) override;
  void TimeKillEvent(std::uint16_t timer_id) override;

  // Clock.
  std::int64_t NowMicros() const override { return now_us_; }
  std::int64_t now_ms() const { return now_us_ / 1000; }

  // Moves the clock on by `micros` without running any callback.
  void Elapse(std::int64_t micros) { now_us_ += micros; }

  // Runs every callback due up to now + ms and leaves the clock there.
  void Advance(std::int64_t ms);
  // Runs callbacks until `ms` of virtual time has passed or `done` returns
  // true after a callback. Returns whether `done` was met.
  template <typename Pred>
  bool AdvanceUntil(std::int64_t ms, Pred done);

  // Makes TimeSetEvent refuse (return 0) while set.
  void set_refuse_timers(bool refuse) { refuse_timers_ = refuse; }

  const std::vector<Timer>& live_timers() const { return timers_; }
  const Timer* FindTimer(std::uint16_t id) const;
  int period_depth() const { return period_depth_; }  // begin minus end
  int callbacks_run() const { return callbacks_run_; }

 private:
  bool RunNextDue(std::int64_t limit_us);

  std::int64_t now_us_ = 0;
  int gate_depth_ = 0;
  int period_depth_ = 0;
  int callbacks_run_ = 0;
  bool refuse_timers_ = false;
  std::uint16_t next_id_ = 1;
  std::vector<Timer> timers_;
};

template <typename Pred>
bool VirtualClock::AdvanceUntil(std::int64_t ms, Pred done) {
  const std::int64_t end = now_us_ + ms * 1000;
  while (RunNextDue(end)) {
    if (done()) return true;
  }
  now_us_ = end;
  return done();
}

// Makes every access to `target` take one bus cycle of `clock`'s time, as an
// I/O cycle on the card's bus does (about a microsecond): a driver that polls
// a status port then sees time pass, and so does a simulated board reading
// the same clock.
class BusCycleTime : public PortIoWrapper {
 public:
  static constexpr std::int64_t kBusCycleMicros = 1;

  BusCycleTime(PortIo& target, VirtualClock& clock) : PortIoWrapper(target), clock_(clock) {}
  std::uint8_t ReadPort(std::uint16_t port) override {
    clock_.Elapse(kBusCycleMicros);
    return PortIoWrapper::ReadPort(port);
  }
  void WritePort(std::uint16_t port, std::uint8_t value) override {
    clock_.Elapse(kBusCycleMicros);
    PortIoWrapper::WritePort(port, value);
  }

 private:
  VirtualClock& clock_;
};

// The host's pause in virtual time: a pause moves `clock` on by what it was
// offered less `wake_early` (a host that sleeps wakes that much before the
// end, for its wake-up latency), and counts what it was given.
class VirtualPause : public PauseHint {
 public:
  explicit VirtualPause(VirtualClock& clock, std::int64_t wake_early = 0)
      : clock_(clock), wake_early_(wake_early) {}
  void Pause(std::uint32_t micros) override {
    ++pauses;
    offered_micros += micros;
    if (micros > wake_early_) clock_.Elapse(micros - wake_early_);
  }
  int pauses = 0;
  std::int64_t offered_micros = 0;

 private:
  VirtualClock& clock_;
  std::int64_t wake_early_;
};

}  // namespace zazo::testing

#endif  // ZAZO_TESTS_SUPPORT_VIRTUAL_CLOCK_H_
