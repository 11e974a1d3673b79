#ifndef ZAZO_HOST_ZAZOD_NET_BUSY_POLL_POLICY_H_
#define ZAZO_HOST_ZAZOD_NET_BUSY_POLL_POLICY_H_

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <optional>

namespace zazo::zazod {

// Whether a network loop polls after its work, from what polling has bought
// it lately. Polling pays only when the next request comes within the
// window and the core is the loop's alone; otherwise it costs a core for
// nothing, or worse: a thread that polls and yields to a busy neighbour
// loses the wake-up preference a sleeping thread gets, and each request
// then waits a whole time slice.
//
// - A window that caught no new request makes the loop skip polling for the
//   next 1, 2, 4 ... up to kMostSkipped wake-ups; one that caught a request
//   polls again at once. A tracker asking ten times a second thus costs the
//   window about once a minute, a client that asks again at once always
//   finds the loop awake.
// - An empty turn of the poll (a look at the sockets and a yield) that took
//   longer than kContendedYield, and in which the thread waited for its core
//   (where the kernel tells), means another thread had the core: polling
//   stops at once and stays off for a back-off that doubles from
//   kFirstBackOff up to kLongestBackOff while the core stays contended, and
//   falls back only once kLongestBackOff has passed without contention.
//   Each try costs at most one request a time slice, so beside a neighbour
//   that never stops, one request a second. kContendedYield is far below a
//   busy neighbour's time slice (milliseconds) and above a brief visitor's
//   stay (the tick thread, a kernel worker: tens of microseconds), which
//   leaves the core at once and would otherwise stop polling, and back it
//   off, several times a second.
// - A loop serving more than kMostSeated connections never polls: it rarely
//   waits long for the next request (another connection's is there), and a
//   poll that loses its core would hold up every one of them.
//
// One loop's thread only; time comes from the caller, so tests run it in
// virtual time.
class BusyPollPolicy {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr int kMostSkipped = 64;
  static constexpr std::chrono::microseconds kContendedYield{200};
  static constexpr std::chrono::milliseconds kFirstBackOff{10};
  static constexpr std::chrono::milliseconds kLongestBackOff{1000};
  static constexpr std::size_t kMostSeated = 2;
  static constexpr std::chrono::microseconds kLeastQueued{1};

  // After the loop, serving `seated` connections, woke for work at `now`:
  // whether it polls this time.
  bool ShouldPoll(Clock::time_point now, std::size_t seated) {
    if (seated > kMostSeated) return false;
    if (now < resume_at_) return false;
    if (skip_left_ > 0) {
      --skip_left_;
      return false;
    }
    return true;
  }

  // A polled window ran out at `now`; `caught`: a new request came in it.
  void WindowEnded(bool caught, Clock::time_point now) {
    if (now - last_contended_ >= kLongestBackOff) back_off_ = kFirstBackOff;
    if (caught) {
      misses_ = 0;
      skip_left_ = 0;
      return;
    }
    misses_ = std::min(misses_ + 1, kMostMisses);
    skip_left_ = std::min(1 << (misses_ - 1), kMostSkipped);
  }

  // An empty turn inside a window took `took`, ending at `now`; `queued`:
  // how long the thread waited for a core meanwhile, where the kernel
  // tells (its run delay). A long turn without such a wait was an interrupt
  // or the host taking the core, which no thread of this machine wants:
  // polling goes on. Returns whether the loop goes on polling.
  bool Yielded(Clock::duration took, Clock::time_point now,
               std::optional<Clock::duration> queued = std::nullopt) {
    if (took <= kContendedYield) return true;
    if (queued && *queued < kLeastQueued) return true;
    resume_at_ = now + back_off_;
    last_contended_ = now;
    back_off_ = std::min<Clock::duration>(2 * back_off_, kLongestBackOff);
    ++contended_;
    return false;
  }

  // How often polling stopped for a contended core (for the log and tests).
  long contended() const { return contended_; }

 private:
  static constexpr int kMostMisses = 7;  // 1 << 6 = kMostSkipped

  int misses_ = 0;
  int skip_left_ = 0;
  Clock::duration back_off_ = kFirstBackOff;
  Clock::time_point resume_at_{};
  Clock::time_point last_contended_{};
  long contended_ = 0;
};

}  // namespace zazo::zazod

#endif  // ZAZO_HOST_ZAZOD_NET_BUSY_POLL_POLICY_H_
