#include "host/zazod/net/request_metrics.h"

namespace zazo::zazod {

void LatencyHistogram::Observe(std::int64_t micros) {
  std::size_t i = 0;
  while (i < kBoundsUs.size() && micros > kBoundsUs[i]) ++i;
  buckets_[i].fetch_add(1, std::memory_order_relaxed);
  count_.fetch_add(1, std::memory_order_relaxed);
  sum_us_.fetch_add(micros, std::memory_order_relaxed);
}

LatencyHistogram::Reading LatencyHistogram::Read() const {
  Reading r;
  std::uint64_t running = 0;
  for (std::size_t i = 0; i < kBoundsUs.size(); ++i) {
    running += buckets_[i].load(std::memory_order_relaxed);
    r.cumulative[i] = running;
  }
  // The count is read after the buckets, and counts at least what they do,
  // so the +Inf bucket never falls below a finite one.
  r.count = running + buckets_[kBoundsUs.size()].load(std::memory_order_relaxed);
  r.sum_s = static_cast<double>(sum_us_.load(std::memory_order_relaxed)) / 1e6;
  return r;
}

std::string_view ResultLabel(int code) {
  static constexpr std::string_view kNames[] = {
      "ok",       "einval",    "econf",    "enomem",  "enimpl", "etimeout",
      "eio",      "einternal", "eproto",   "erjcted", "etrunc", "enavail",
      "entarget", "ebuserror", "ebusbusy", "earg",    "evfo",   "edom"};
  const int i = -code;
  if (i >= 0 && i < static_cast<int>(sizeof kNames / sizeof kNames[0])) return kNames[i];
  return "other";
}

void RequestCounts::Count(std::string_view command, int code) {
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
