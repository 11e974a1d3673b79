#ifndef ZAZO_HOST_ZAZOD_JOURNAL_ROTOR_HEALTH_H_
#define ZAZO_HOST_ZAZOD_JOURNAL_ROTOR_HEALTH_H_

#include <atomic>
#include <cstdint>
#include <optional>
#include <vector>

#include "host/common/logger.h"
#include "host/journal/journal_store.h"
#include "host/journal/pass_summary.h"

namespace zazo::zazod {

// Whether a motor is getting slower (ice, a failing capacitor, a tired
// gearbox): each pass's measured speed of each axis and direction against
// the median of the passes before it.
//
// Check runs on the journal thread; Read on any thread.
class RotorHealth {
 public:
  static constexpr int kPassesCompared = 20;  // the median is of at most this many passes
  static constexpr int kLeastPasses = 3;      // fewer earlier passes: no judgement yet
  static constexpr double kSlowFraction = 0.8;

  struct Reading {
    bool known = false;  // a speed was measured in some pass
    double speed_deg_s = 0;
    bool compared = false;  // enough earlier passes for a median
    double median_deg_s = 0;
    int passes = 0;  // earlier passes in the median
    bool slow = false;
    std::int64_t pass = 0;  // where speed_deg_s was measured
  };

  // The speed of `motion` in `pass` (none: the motor did not run long
  // enough) against the medians; a slow motor is logged as a warning.
  void Check(journal::JournalStore& store, std::int64_t pass, const journal::PassSummary& summary,
             Logger& log);
  Reading Read(journal::Motion motion) const;

  // The median of `values` (not empty).
  static double Median(std::vector<double> values);

 private:
  struct Slot {
    std::atomic<bool> known{false};
    std::atomic<double> speed{0};
    std::atomic<bool> compared{false};
    std::atomic<double> median{0};
    std::atomic<int> passes{0};
    std::atomic<bool> slow{false};
    std::atomic<std::int64_t> pass{0};
  };
  Slot slots_[journal::kMotions];
};

}  // namespace zazo::zazod

#endif  // ZAZO_HOST_ZAZOD_JOURNAL_ROTOR_HEALTH_H_
