/*
 * Decides for each line whether to log it or count it; a new window opens only when a line arrives
 * after the old one ended.
 */
#include "host/common/repeat_limiter.h"

namespace zazo::zazod {

RepeatLimiter::Verdict RepeatLimiter::Admit(Clock::time_point now) {
  Verdict v;
  if (!started_ || now >= window_end_) {
    // Must read held_back_ before it is cleared below. With a 1 s window ending at 5 s and lines
    // held back, a line at 5.5 s gets allowance 0, one at 6 s the full burst.
    const bool quiet = !started_ || held_back_ == 0 || now >= window_end_ + window_;
    v.held_back = held_back_;
    held_back_ = 0;
    allowance_ = quiet ? burst_ : 0;
    window_end_ = now + window_;
    started_ = true;
  }
  if (allowance_ > 0) {
    --allowance_;
    v.log = true;
  } else {
    ++held_back_;
  }
  return v;
}

std::uint64_t RepeatLimiter::TakeHeldBack() {
  const std::uint64_t n = held_back_;
  held_back_ = 0;
  return n;
}

}  // namespace zazo::zazod
