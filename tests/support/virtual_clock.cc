#include "support/virtual_clock.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace zazo::testing {

void VirtualClock::Enable() {
  if (gate_depth_ == 0) {
    std::fprintf(stderr, "VirtualClock: gate enabled more often than disabled\n");
    std::abort();
  }
  --gate_depth_;
}

std::uint16_t VirtualClock::TimeBeginPeriod(std::uint16_t) {
  ++period_depth_;
  return 0;
}

std::uint16_t VirtualClock::TimeEndPeriod(std::uint16_t) {
  --period_depth_;
  return 0;
}

std::uint16_t VirtualClock::TimeSetEvent(std::uint16_t delay_ms, std::uint16_t resolution_ms,
                                         TimerCallback* callback, std::uint32_t user,
                                         TimerKind kind) {
  if (refuse_timers_ || callback == nullptr) return 0;
  // Identifiers are reused only after wrapping past every live one, so a
  // stale identifier in the driver cannot silently name a new timer.
  std::uint16_t id;
  do {
    id = next_id_++;
    if (next_id_ == 0) next_id_ = 1;
  } while (id == 0 || FindTimer(id) != nullptr);
  timers_.push_back(
      {id, delay_ms, resolution_ms, callback, user, kind, now_us_ + std::int64_t{delay_ms} * 1000});
  return id;
}

void VirtualClock::TimeKillEvent(std::uint16_t timer_id) {
  std::erase_if(timers_, [timer_id](const Timer& t) { return t.id == timer_id; });
}

const VirtualClock::Timer* VirtualClock::FindTimer(std::uint16_t id) const {
  for (const Timer& t : timers_) {
    if (t.id == id) return &t;
  }
  return nullptr;
}

void VirtualClock::Advance(std::int64_t ms) {
  const std::int64_t end = now_us_ + ms * 1000;
  while (RunNextDue(end)) {
  }
  now_us_ = end;
}

bool VirtualClock::RunNextDue(std::int64_t limit_us) {
  // Earliest due timer; ties go to the one created first (vector order).
  auto next = std::min_element(timers_.begin(), timers_.end(),
                               [](const Timer& a, const Timer& b) { return a.due_us < b.due_us; });
  if (next == timers_.end() || next->due_us > limit_us) return false;
  now_us_ = std::max(now_us_, next->due_us);
  const Timer fired = *next;
  if (fired.kind == TimerKind::kOneShot) {
    timers_.erase(next);
  } else {
    // A zero-period timer would never let time move on.
    next->due_us += std::max<std::int64_t>(fired.delay_ms, 1) * 1000;
  }
  ++callbacks_run_;
  Disable();
  fired.callback->OnTimer(fired.id, 0, fired.user, 0, 0);
  Enable();
  return true;
}

}  // namespace zazo::testing
