#ifndef ZAZO_HOST_ZAZOD_DAEMON_TICK_STATISTICS_H_
#define ZAZO_HOST_ZAZOD_DAEMON_TICK_STATISTICS_H_

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <string>

#include "host/common/logger.h"
#include "host/linux/priority_inheriting_mutex.h"
#include "host/linux/timer_thread.h"
#include "host/zazod/net/request_metrics.h"
#include "platform/clock.h"
#include "platform/timer_service.h"

namespace zazo::zazod {

// A timer service in front of the real one that keeps the schedule of every
// periodic timer (the rotor's tick): how many callbacks came, how many
// periods were skipped because the timer thread fell behind, and how late
// each callback was on its ideal schedule (set time + k * period). One-shot
// timers pass straight through.
//
// Callbacks reach the driver's own TimerCallback unchanged, on the inner
// service's thread. Any thread may call Read(). Nothing is allocated after
// construction; at most kSlots periodic timers are watched at once (more
// still run, unwatched). The figures' lock inherits priority: a reader on a
// normal thread, preempted while it holds the lock, cannot hold up the
// real-time tick.
class TickStatistics : public TimerService {
 public:
  static constexpr int kSlots = 8;
  static constexpr std::int64_t kBucketMicros = 10;  // histogram resolution
  static constexpr int kBuckets = 10000;             // the last one holds 100 ms and more

  struct Summary {
    std::int64_t ticks = 0;   // periodic callbacks delivered
    std::int64_t missed = 0;  // periods skipped
    std::int64_t p50_us = 0;  // lateness, to the histogram's resolution (upper bound)
    std::int64_t p99_us = 0;
    std::int64_t worst_us = 0;  // exact
    // With the inner service's delivery times: the latest wake-up (due to
    // found due) and the longest wait for the gate (found due to gate held)
    // of any watched callback, which tell the host's or the kernel's delay
    // from a gate held too long.
    bool parts_known = false;
    std::int64_t worst_wake_us = 0;
    std::int64_t worst_gate_wait_us = 0;
  };

  // `deliveries` (may be null) tells how the inner service delivered each
  // callback; it must outlive this object.
  TickStatistics(TimerService& inner, const Clock& clock,
                 const TimerDeliveryTimes* deliveries = nullptr);
  TickStatistics(const TickStatistics&) = delete;
  TickStatistics& operator=(const TickStatistics&) = delete;

  std::uint16_t TimeBeginPeriod(std::uint16_t resolution_ms) override;
  std::uint16_t TimeEndPeriod(std::uint16_t resolution_ms) override;
  std::uint16_t TimeSetEvent(std::uint16_t delay_ms, std::uint16_t resolution_ms,
                             TimerCallback* callback, std::uint32_t user, TimerKind kind) override;
  void TimeKillEvent(std::uint16_t timer_id) override;

  Summary Read() const;

  // Called on the timer thread after each watched callback has returned
  // (the driver's tick has run), so the host can pick up what it changed.
  // Set before the first timer is set; must not block.
  void set_after_tick(std::function<void()> after_tick) { after_tick_ = std::move(after_tick); }

  // Whether the latest periodic timer asked for was refused by the inner
  // service (until one is granted): the driver's tick is not running, so
  // nothing will ever switch a relay on or off. Any thread.
  bool tick_refused() const { return tick_refused_.load(std::memory_order_relaxed); }

  // With -vv, one log line per periodic tick (after the driver's callback).
  // Set before any timer starts.
  void set_tick_log(Logger* log) { tick_log_ = log; }
  // Also counts each periodic tick's lateness, and the periods skipped,
  // there (for /metrics, which reads them without this object's lock, so a
  // scrape never holds up a tick). Set before any timer starts; they must
  // outlive the timers.
  void set_metrics(LatencyHistogram* lateness, Counter* missed) {
    lateness_histogram_ = lateness;
    missed_counter_ = missed;
  }

  // "ticks: N delivered, M missed; lateness p50 A ms, p99 B ms, worst C ms",
  // and with the delivery times "; woke up to D ms late, waited up to E ms
  // for the gate".
  static std::string Describe(const Summary& s);

 private:
  // Stands in for one watched timer's callback.
  class Slot : public TimerCallback {
   public:
    void OnTimer(std::uint16_t timer_id, std::uint16_t message, std::uint32_t user,
                 std::uint32_t dw1, std::uint32_t dw2) override;
    TickStatistics* owner = nullptr;
    // Guarded by owner->mu_.
    bool in_use = false;
    std::uint16_t id = 0;
    TimerCallback* callback = nullptr;
    std::int64_t period_us = 0;
    std::int64_t due_us = 0;  // the next callback's place on the ideal schedule
  };

  TimerService& inner_;
  const Clock& clock_;
  const TimerDeliveryTimes* deliveries_;
  std::function<void()> after_tick_;
  Logger* tick_log_ = nullptr;
  LatencyHistogram* lateness_histogram_ = nullptr;
  Counter* missed_counter_ = nullptr;
  mutable PriorityInheritingMutex mu_;  // never held across a call into inner_ or a callback
  std::array<Slot, kSlots> slots_;
  std::array<std::uint32_t, kBuckets> histogram_{};
  std::int64_t ticks_ = 0;
  std::int64_t missed_ = 0;
  std::int64_t worst_us_ = 0;
  std::int64_t worst_wake_us_ = 0;
  std::int64_t worst_gate_wait_us_ = 0;
  std::atomic<bool> tick_refused_{false};
};

}  // namespace zazo::zazod

#endif  // ZAZO_HOST_ZAZOD_DAEMON_TICK_STATISTICS_H_
