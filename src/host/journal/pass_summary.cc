/*
 * Boils the samples of one pass down to pointing error, travel, stalls and motor speeds.
 * SummarizePass walks the samples once and treats each neighbouring pair as an interval, whose
 * time and movement it works out at the earlier sample. PointingErrorDeg measures on the sphere,
 * AzimuthStep on the azimuth circle. Means, percentile and speeds follow after the walk, from what
 * it gathered.
 */
#include "host/journal/pass_summary.h"

#include <algorithm>
#include <cmath>

#include "zazo/zazo.h"

namespace zazo::journal {
namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kRadians = kPi / 180.0;

bool IsAzimuth(int motion) { return motion <= static_cast<int>(Motion::kAzLeft); }

// +1 when the motion increases the axis's reading, -1 when it decreases it.
double Sense(int motion) { return motion == 0 || motion == 2 ? 1.0 : -1.0; }

}  // namespace

double PointingErrorDeg(double az1, double el1, double az2, double el2) {
  // The haversine form stays exact for the small angles that matter most.
  const double p1 = el1 * kRadians;
  const double p2 = el2 * kRadians;
  const double dp = p2 - p1;
  const double dl = (az2 - az1) * kRadians;
  const double h = std::sin(dp / 2) * std::sin(dp / 2) +
                   std::cos(p1) * std::cos(p2) * std::sin(dl / 2) * std::sin(dl / 2);
  // Rounding can lift h just above 1 for nearly opposite directions, and asin would then give NaN.
  return 2.0 * std::asin(std::sqrt(std::min(1.0, h))) / kRadians;
}

double AzimuthStep(double from, double to) {
  // fmod keeps the sign of the difference, so a full turn may have to be added or taken off: 350
  // to 10 gives -340, then 20. A half turn comes out as 180 either way, since -180 is moved up.
  double step = std::fmod(to - from, 360.0);
  if (step <= -180.0) step += 360.0;
  if (step > 180.0) step -= 360.0;
  return step;
}

PassSummary SummarizePass(const std::vector<PassSample>& samples, double duration_s,
                          double error_threshold_deg) {
  PassSummary s;
  s.duration_s = duration_s;
  s.samples = static_cast<int>(samples.size());
  std::vector<double> errors;
  errors.reserve(samples.size());
  double run_s[kMotions] = {};
  double run_deg[kMotions] = {};
  std::uint16_t stalled_before = samples.empty() ? 0 : samples.front().status;
  for (std::size_t i = 0; i < samples.size(); ++i) {
    const PassSample& a = samples[i];
    const PassSample* b = i + 1 < samples.size() ? &samples[i + 1] : nullptr;
    // The last sample has no successor: its error still enters the statistics, but it adds no
    // time.
    const double dt = b ? static_cast<double>(b->t_ms - a.t_ms) / 1000.0 : 0.0;
    if (a.has_target) {
      const double e = PointingErrorDeg(a.target_az, a.target_el, a.az, a.el);
      errors.push_back(e);
      if (e > error_threshold_deg) s.error_over_s += dt;
    }
    // A stall bit already up at the first sample came before the pass.
    const std::uint16_t rising = static_cast<std::uint16_t>(a.status & ~stalled_before);
    if (rising & STALL_AZIM) ++s.stalls;
    if (rising & STALL_ELEV) ++s.stalls;
    stalled_before = a.status;
    if (!b) continue;
    const double daz = AzimuthStep(a.az, b->az);
    const double del = static_cast<double>(b->el - a.el);
    s.travel_az_deg += std::fabs(daz);
    s.travel_el_deg += std::fabs(del);
    for (int m = 0; m < kMotions; ++m) {
      const std::uint8_t relay = kMotionRelay[m];
      const std::uint16_t stall = IsAzimuth(m) ? STALL_AZIM : STALL_ELEV;
      if (!(a.relays & relay) || !(b->relays & relay)) continue;
      if ((a.status | b->status) & stall) continue;
      run_s[m] += dt;
      // Movement in the relay's own direction counts as positive, so an axis slipping back lowers
      // the speed.
      run_deg[m] += Sense(m) * (IsAzimuth(m) ? daz : del);
    }
  }
  for (int m = 0; m < kMotions; ++m) {
    // The minimum also keeps a motor that never ran from dividing by zero.
    if (run_s[m] >= kLeastSpeedSeconds) s.speed_deg_s[m] = run_deg[m] / run_s[m];
  }
  if (!errors.empty()) {
    double sum = 0;
    for (double e : errors) sum += e;
    s.error_mean_deg = sum / static_cast<double>(errors.size());
    std::sort(errors.begin(), errors.end());
    // Nearest rank: the smallest error that at least 95% of the samples
    // do not exceed.
    const std::size_t rank =
        static_cast<std::size_t>(std::ceil(0.95 * static_cast<double>(errors.size())));
    // The rank counts from 1: 30 errors give ceil(28.5) = 29, hence index 28.
    s.error_p95_deg = errors[std::max<std::size_t>(rank, 1) - 1];
    s.error_max_deg = errors.back();
  }
  return s;
}

}  // namespace zazo::journal
