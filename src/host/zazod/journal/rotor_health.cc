/*
 * Judges each motor's speed in a pass against the median of its earlier passes and keeps the
 * verdict for readers. Check fetches the earlier speeds from the store, fills one slot of atomics
 * per motion and logs a warning for a slow one; Read copies a slot without a lock.
 */
#include "host/zazod/journal/rotor_health.h"

#include <algorithm>
#include <cstdio>
#include <string>

namespace zazo::zazod {
namespace {

// Indexed by the motion number in Check's loop, so the order has to follow journal::Motion.
constexpr const char* kMotionText[journal::kMotions] = {
    "azimuth turning right", "azimuth turning left", "elevation turning up",
    "elevation turning down"};

}  // namespace

double RotorHealth::Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  // An even count takes the mean of the middle two: 5, 2, 4, 3 sorts to 2, 3, 4, 5 and gives 3.5.
  // An empty list would index outside the vector; Check asks for kLeastPasses first.
  return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2.0;
}

void RotorHealth::Check(journal::JournalStore& store, std::int64_t pass,
                        const journal::PassSummary& summary, Logger& log) {
  for (int m = 0; m < journal::kMotions; ++m) {
    const std::optional<double> speed = summary.speed_deg_s[m];
    if (!speed) continue;  // this pass says nothing new about that motor
    Status status;
    const std::vector<double> before =
        store.RecentSpeeds(static_cast<journal::Motion>(m), kPassesCompared, pass, &status);
    Slot& s = slots_[m];
    s.speed.store(*speed, std::memory_order_relaxed);
    s.pass.store(pass, std::memory_order_relaxed);
    s.known.store(true, std::memory_order_relaxed);
    const bool compared = status.ok() && static_cast<int>(before.size()) >= kLeastPasses;
    s.compared.store(compared, std::memory_order_relaxed);
    s.passes.store(static_cast<int>(before.size()), std::memory_order_relaxed);
    if (!compared) {
      // Clears an older verdict when the store failed or found too few passes. The median stays as
      // it was, so it counts only while compared is true.
      s.slow.store(false, std::memory_order_relaxed);
      continue;
    }
    const double median = Median(before);
    // With a median of 5.00 the limit is 4.00, so 3.50 is slow and is logged as 30% below.
    const bool slow = *speed < kSlowFraction * median;
    s.median.store(median, std::memory_order_relaxed);
    s.slow.store(slow, std::memory_order_relaxed);
    if (slow) {
      char text[240];
      std::snprintf(text, sizeof text,
                    "rotor health: %s at %.2f deg/s in pass %lld, %.0f%% below the median "
                    "%.2f deg/s of the %zu passes before; check the motor, its capacitor and "
                    "the gearbox for ice or wear",
                    kMotionText[m], *speed, static_cast<long long>(pass),
                    100.0 * (1.0 - *speed / median), median, before.size());
      log.Line(Severity::kWarning, text);
    }
  }
}

RotorHealth::Reading RotorHealth::Read(journal::Motion motion) const {
  const Slot& s = slots_[static_cast<int>(motion)];
  Reading r;
  r.known = s.known.load(std::memory_order_relaxed);
  r.speed_deg_s = s.speed.load(std::memory_order_relaxed);
  r.compared = s.compared.load(std::memory_order_relaxed);
  r.median_deg_s = s.median.load(std::memory_order_relaxed);
  r.passes = s.passes.load(std::memory_order_relaxed);
  r.slow = s.slow.load(std::memory_order_relaxed);
  r.pass = s.pass.load(std::memory_order_relaxed);
  return r;
}

}  // namespace zazo::zazod
