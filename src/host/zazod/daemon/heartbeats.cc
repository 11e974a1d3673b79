/*
 * Keeps the last round each loop answered and compares it with the current one.
 */
#include "host/zazod/daemon/heartbeats.h"

namespace zazo::zazod {

Heartbeats::Heartbeats(std::size_t loops)
    : loops_(loops), answered_(new std::atomic<std::uint64_t>[loops]) {
  for (std::size_t i = 0; i < loops_; ++i) answered_[i].store(0, std::memory_order_relaxed);
}

bool Heartbeats::AllAnswered() const {
  for (std::size_t i = 0; i < loops_; ++i) {
    // Only an exact match counts: in round 5, a loop whose last answer was 4 is still silent.
    if (answered_[i].load(std::memory_order_acquire) != round_) return false;
  }
  return true;
}

std::uint64_t Heartbeats::NextRound() { return ++round_; }

void Heartbeats::Answer(std::size_t loop, std::uint64_t round) {
  if (loop < loops_) answered_[loop].store(round, std::memory_order_release);
}

}  // namespace zazo::zazod
