#ifndef ZAZO_HOST_COMMON_REPEAT_LIMITER_H_
#define ZAZO_HOST_COMMON_REPEAT_LIMITER_H_

#include <chrono>
#include <cstdint>

namespace zazo::zazod {

// Keeps one source of repeated log lines (a client flooding refused
// requests, failing accepts, lost log lines) to a few lines and then one
// summary a second: zazod's one rate limiter.
//
// Time runs in windows of `window`, each opened by the first line after the
// previous one ended. A window that follows a quiet spell (nothing held back
// in the window before, or a whole window without lines) lets the first
// `burst` lines through; a window that follows one with held-back lines lets
// none through. Each line that opens a window carries the count held back
// before it, to be logged as a summary ahead of the line itself (if that is
// let through). With a burst of 1 it gives one line a window: a line is
// due when `log` is set or `held_back` is not 0, and then carries that
// count. The caller supplies the time, so tests need no clock.
// One thread at a time.
class RepeatLimiter {
 public:
  using Clock = std::chrono::steady_clock;

  explicit RepeatLimiter(int burst = 5, Clock::duration window = std::chrono::seconds(1)) noexcept
      : burst_(burst), window_(window) {}

  struct Verdict {
    bool log = false;             // log this line
    std::uint64_t held_back = 0;  // lines not logged before it; 0: no summary
  };
  Verdict Admit(Clock::time_point now);

  // The count held back since the last summary, and starts afresh (for a
  // summary when the source goes away).
  std::uint64_t TakeHeldBack();

 private:
  int burst_;
  Clock::duration window_;
  bool started_ = false;
  Clock::time_point window_end_{};
  int allowance_ = 0;
  std::uint64_t held_back_ = 0;
};

}  // namespace zazo::zazod

#endif  // ZAZO_HOST_COMMON_REPEAT_LIMITER_H_
