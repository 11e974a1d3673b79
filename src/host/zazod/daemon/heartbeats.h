#ifndef ZAZO_HOST_ZAZOD_DAEMON_HEARTBEATS_H_
#define ZAZO_HOST_ZAZOD_DAEMON_HEARTBEATS_H_

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>

namespace zazo::zazod {

// Whether every watched loop (the driver thread, each network loop) is still
// turning, for the service manager's watchdog. The watchdog's timer calls
// NextRound() every interval and posts a probe carrying the round to each
// loop, which answers with Answer(loop, round) when it runs it. A loop that
// hangs leaves its probe unanswered, and AllAnswered() stays false from the
// next round on, so the pings stop and the manager restarts the daemon.
// Stale answers (of an earlier round, from a loop that was late) count for
// nothing.
//
// NextRound and AllAnswered on one thread (the timer's); Answer on any.
class Heartbeats {
 public:
  explicit Heartbeats(std::size_t loops);

  // Every loop answered the current round's probe (true before the first).
  bool AllAnswered() const;
  // Starts a new round; its number goes into the probes.
  std::uint64_t NextRound();
  void Answer(std::size_t loop, std::uint64_t round);

 private:
  std::size_t loops_;
  std::uint64_t round_ = 0;
  std::unique_ptr<std::atomic<std::uint64_t>[]> answered_;
};

}  // namespace zazo::zazod

#endif  // ZAZO_HOST_ZAZOD_DAEMON_HEARTBEATS_H_
