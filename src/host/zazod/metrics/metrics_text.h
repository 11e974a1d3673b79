#ifndef ZAZO_HOST_ZAZOD_METRICS_METRICS_TEXT_H_
#define ZAZO_HOST_ZAZOD_METRICS_METRICS_TEXT_H_

#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>

#include "host/zazod/net/request_metrics.h"

namespace zazo::zazod {

using MetricLabels = std::initializer_list<std::pair<std::string_view, std::string_view>>;

// Prometheus' text exposition format (version 0.0.4), written family by
// family: Family() opens one with its HELP and TYPE lines, then its samples
// follow. Label values are escaped; numbers are written exactly (integers
// without a point, others to 17 digits).
class MetricsText {
 public:
  void Family(std::string_view name, std::string_view type, std::string_view help);
  void Sample(std::string_view name, MetricLabels labels, double value);
  void Sample(std::string_view name, double value) { Sample(name, {}, value); }
  // name_bucket{le=...} for each bound and +Inf, name_sum, name_count.
  void Histogram(std::string_view name, MetricLabels labels,
                 const LatencyHistogram::Reading& reading);
  const std::string& text() const { return out_; }

  static std::string EscapeLabelValue(std::string_view value);
  static std::string Number(double value);

 private:
  void Line(std::string_view name, MetricLabels labels, std::string_view extra_label,
            std::string_view extra_value, double value);
  std::string out_;
};

}  // namespace zazo::zazod

#endif  // ZAZO_HOST_ZAZOD_METRICS_METRICS_TEXT_H_
