#include "host/zazod/daemon/tick_statistics.h"

#include <cstdio>

namespace zazo::zazod {

TickStatistics::TickStatistics(TimerService& inner, const Clock& clock,
                               const TimerDeliveryTimes* deliveries)
    : inner_(inner), clock_(clock), deliveries_(deliveries) {
  for (Slot& s : slots_) s.owner = this;
}

std::uint16_t TickStatistics::TimeBeginPeriod(std::uint16_t resolution_ms) {
  return inner_.TimeBeginPeriod(resolution_ms);
}

std::uint16_t TickStatistics::TimeEndPeriod(std::uint16_t resolution_ms) {
  return inner_.TimeEndPeriod(resolution_ms);
}

std::uint16_t TickStatistics::TimeSetEvent(std::uint16_t delay_ms, std::uint16_t resolution_ms,
                                           TimerCallback* callback, std::uint32_t user,
                                           TimerKind kind) {
  if (kind != TimerKind::kPeriodic || callback == nullptr) {
    return inner_.TimeSetEvent(delay_ms, resolution_ms, callback, user, kind);
  }
  Slot* slot = nullptr;
  {
    std::lock_guard<PriorityInheritingMutex> lock(mu_);
    for (Slot& s : slots_) {
      if (!s.in_use) {
        slot = &s;
        break;
      }
    }
    if (slot != nullptr) {
      // Filled in before the inner service can call back: the first
      // callback may come before TimeSetEvent returns.
      slot->in_use = true;
      slot->id = 0;
      slot->callback = callback;
      // The inner service counts a delay of 0 as 1 ms; so does the schedule.
      slot->period_us = (delay_ms == 0 ? 1 : delay_ms) * std::int64_t{1000};
      slot->due_us = clock_.NowMicros() + slot->period_us;
    }
  }
  if (slot == nullptr) {
    const std::uint16_t id = inner_.TimeSetEvent(delay_ms, resolution_ms, callback, user, kind);
    tick_refused_.store(id == 0, std::memory_order_relaxed);
    return id;
  }
  const std::uint16_t id = inner_.TimeSetEvent(delay_ms, resolution_ms, slot, user, kind);
  tick_refused_.store(id == 0, std::memory_order_relaxed);
  std::lock_guard<PriorityInheritingMutex> lock(mu_);
  if (id == 0) {
    slot->in_use = false;
  } else {
    slot->id = id;
  }
  return id;
}

void TickStatistics::TimeKillEvent(std::uint16_t timer_id) {
  // Once the inner kill returns the slot is called no more (a kill from
  // inside its own callback returns at once, but that callback has already
  // read everything it needs from the slot).
  inner_.TimeKillEvent(timer_id);
  if (timer_id == 0) return;
  std::lock_guard<PriorityInheritingMutex> lock(mu_);
  for (Slot& s : slots_) {
    if (s.in_use && s.id == timer_id) {
      s.in_use = false;
      s.id = 0;
    }
  }
}

void TickStatistics::Slot::OnTimer(std::uint16_t timer_id, std::uint16_t message,
                                   std::uint32_t user, std::uint32_t dw1, std::uint32_t dw2) {
  TimerCallback* target;
  std::int64_t lateness_us;
  TickStatistics& o = *owner;
  {
    std::lock_guard<PriorityInheritingMutex> lock(o.mu_);
    // Read once the lock is ours: the driver's tick starts now.
    const std::int64_t now = o.clock_.NowMicros();
    target = callback;
    std::int64_t late = now - due_us;
    if (late < 0) late = 0;  // the inner clock's rounding, or a new phase set just before now
    ++o.ticks_;
    if (late >= period_us) {
      // The timer thread skips the periods it wholly missed and starts a new
      // phase from this callback; follow it.
      o.missed_ += late / period_us;
      if (o.missed_counter_ != nullptr) {
        o.missed_counter_->Add(static_cast<std::uint64_t>(late / period_us));
      }
      due_us = now + period_us;
    } else {
      due_us += period_us;
    }
    if (late > o.worst_us_) o.worst_us_ = late;
    if (o.deliveries_ != nullptr) {
      const TimerDelivery d = o.deliveries_->running_delivery();
      if (d.found_us - d.due_us > o.worst_wake_us_) o.worst_wake_us_ = d.found_us - d.due_us;
      if (d.gated_us - d.found_us > o.worst_gate_wait_us_) {
        o.worst_gate_wait_us_ = d.gated_us - d.found_us;
      }
    }
    lateness_us = late;
    const std::int64_t bucket = late / kBucketMicros;
    ++o.histogram_[static_cast<std::size_t>(bucket < kBuckets ? bucket : kBuckets - 1)];
  }
  if (o.lateness_histogram_ != nullptr) o.lateness_histogram_->Observe(lateness_us);
  target->OnTimer(timer_id, message, user, dw1, dw2);
  if (o.tick_log_ != nullptr && o.tick_log_->Wants(Verbosity::kDriverCalls)) {
    o.tick_log_->Line(Severity::kDebug, "tick: timer " + std::to_string(timer_id) + ", " +
                                            std::to_string(lateness_us) + " us late");
  }
  if (owner->after_tick_) owner->after_tick_();
}

TickStatistics::Summary TickStatistics::Read() const {
  std::lock_guard<PriorityInheritingMutex> lock(mu_);
  Summary s;
  s.ticks = ticks_;
  s.missed = missed_;
  s.worst_us = worst_us_;
  s.parts_known = deliveries_ != nullptr;
  s.worst_wake_us = worst_wake_us_;
  s.worst_gate_wait_us = worst_gate_wait_us_;
  if (ticks_ == 0) return s;
  // The smallest bucket bound below which the given share of callbacks lies.
  auto percentile = [&](std::int64_t per_mille) {
    const std::int64_t wanted = (ticks_ * per_mille + 999) / 1000;
    std::int64_t seen = 0;
    for (int b = 0; b < kBuckets; ++b) {
      seen += histogram_[static_cast<std::size_t>(b)];
      if (seen >= wanted) {
        // The top bucket is open-ended: the worst case bounds it.
        return b == kBuckets - 1 ? worst_us_ : (b + 1) * kBucketMicros;
      }
    }
    return worst_us_;
  };
  s.p50_us = percentile(500);
  s.p99_us = percentile(990);
  if (s.p50_us > worst_us_) s.p50_us = worst_us_;
  if (s.p99_us > worst_us_) s.p99_us = worst_us_;
  return s;
}

std::string TickStatistics::Describe(const Summary& s) {
  auto ms = [](std::int64_t us) { return static_cast<double>(us) / 1000.0; };
  char text[240];
  int n = std::snprintf(text, sizeof text,
                        "ticks: %lld delivered, %lld missed; lateness p50 %.2f ms, p99 %.2f ms, "
                        "worst %.2f ms",
                        static_cast<long long>(s.ticks), static_cast<long long>(s.missed),
                        ms(s.p50_us), ms(s.p99_us), ms(s.worst_us));
  if (s.parts_known && n > 0 && static_cast<std::size_t>(n) < sizeof text) {
    std::snprintf(text + n, sizeof text - static_cast<std::size_t>(n),
                  "; woke up to %.2f ms late, waited up to %.2f ms for the gate",
                  ms(s.worst_wake_us), ms(s.worst_gate_wait_us));
  }
  return text;
}

}  // namespace zazo::zazod
