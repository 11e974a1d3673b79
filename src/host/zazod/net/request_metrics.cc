/*
 * Counts requests and latencies in atomics, so threads that record never wait for one that reads.
 * Observe adds to its thread's shard and Read sums the shards; Count claims a slot in a fixed
 * table, which ForEach walks. The counters are relaxed and loaded one by one, so a reading taken
 * during traffic may hold a request's bucket but not yet its time in the sum.
 */
#include "host/zazod/net/request_metrics.h"

namespace zazo::zazod {

std::size_t LatencyHistogram::ThisThreadsShard() {
  static std::atomic<std::size_t> next{0};
  // A thread keeps one index for all histograms. The 17th thread shares shard 0 with the first,
  // which is why the shards are still atomic.
  thread_local const std::size_t mine = next.fetch_add(1, std::memory_order_relaxed) % kShards;
  return mine;
}

void LatencyHistogram::Observe(std::int64_t micros) {
  // Bounds are inclusive: 50 lands in bucket 0, 51 in bucket 1, and anything above 1000000 in the
  // extra bucket 14.
  std::size_t i = 0;
  while (i < kBoundsUs.size() && micros > kBoundsUs[i]) ++i;
  Shard& shard = shards_[ThisThreadsShard()];
  shard.buckets[i].fetch_add(1, std::memory_order_relaxed);
  shard.sum_us.fetch_add(micros, std::memory_order_relaxed);
}

LatencyHistogram::Reading LatencyHistogram::Read() const {
  std::array<std::uint64_t, kBoundsUs.size() + 1> buckets{};
  std::int64_t sum_us = 0;
  for (const Shard& shard : shards_) {
    for (std::size_t i = 0; i < buckets.size(); ++i) {
      buckets[i] += shard.buckets[i].load(std::memory_order_relaxed);
    }
    sum_us += shard.sum_us.load(std::memory_order_relaxed);
  }
  Reading r;
  std::uint64_t running = 0;
  for (std::size_t i = 0; i < kBoundsUs.size(); ++i) {
    // Buckets are stored apart and summed here: 2, 3, 1 reads as 2, 5, 6.
    running += buckets[i];
    r.cumulative[i] = running;
  }
  // The count is the buckets' own, so the +Inf bucket never falls below a
  // finite one.
  r.count = running + buckets[kBoundsUs.size()];
  r.sum_s = static_cast<double>(sum_us) / 1e6;
  return r;
}

std::string_view ResultLabel(int code) {
  static constexpr std::string_view kNames[] = {
      "ok",       "einval",    "econf",    "enomem",  "enimpl", "etimeout",
      "eio",      "einternal", "eproto",   "erjcted", "etrunc", "enavail",
      "entarget", "ebuserror", "ebusbusy", "earg",    "evfo",   "edom"};
  // Codes are negative, so -1 finds "einval"; a positive code or one below -17 gets "other".
  const int i = -code;
  if (i >= 0 && i < static_cast<int>(sizeof kNames / sizeof kNames[0])) return kNames[i];
  return "other";
}

void RequestCounts::Count(std::string_view command, int code) {
  // ForEach takes size 0 for a slot being filled, so an empty name would never be reported.
  if (command.empty()) return;
  int index = -code;
  if (index < 0 || index >= kResultCodes - 1) index = kResultCodes - 1;
  // Open addressing on the name's address: the names come from static
  // tables, so one command always has the same pointer.
  const std::size_t start = (reinterpret_cast<std::uintptr_t>(command.data()) >> 3) % kCommands;
  for (std::size_t n = 0; n < kCommands; ++n) {
    Slot& s = slots_[(start + n) % kCommands];
    const char* name = s.name.load(std::memory_order_acquire);
    if (name == nullptr) {
      const char* expected = nullptr;
      // On failure `expected` receives the winner's pointer. It may be this same command, so it is
      // compared below before probing on; otherwise one command could take two slots.
      if (s.name.compare_exchange_strong(expected, command.data(), std::memory_order_acq_rel)) {
        name = command.data();
        s.size.store(command.size(), std::memory_order_release);
      } else {
        name = expected;
      }
    }
    if (name == command.data()) {
      s.results[static_cast<std::size_t>(index)].fetch_add(1, std::memory_order_relaxed);
      return;
    }
  }
  overflow_.Add();
}

}  // namespace zazo::zazod
