/*
 * Builds metrics in the Prometheus text format by appending to out_. Family writes the HELP and
 * TYPE lines and belongs before the samples of its name; Sample and Histogram both go through
 * Line, which puts together name, labels and value.
 */
#include "host/zazod/metrics/metrics_text.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace zazo::zazod {

std::string MetricsText::EscapeLabelValue(std::string_view value) {
  std::string out;
  out.reserve(value.size());
  for (char c : value) {
    // A bare backslash, quote or newline would break the quoted value, so each becomes two
    // characters.
    if (c == '\\') {
      out += "\\\\";
    } else if (c == '"') {
      out += "\\\"";
    } else if (c == '\n') {
      out += "\\n";
    } else {
      out += c;
    }
  }
  return out;
}

std::string MetricsText::Number(double value) {
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value > 0 ? "+Inf" : "-Inf";
  char text[40];
  // Whole numbers below 2^53 are exact in a double and print in full; 1234567890123456 would lose
  // its last digit at %.15g.
  if (value == std::floor(value) && std::fabs(value) < 9.007199254740992e15) {
    std::snprintf(text, sizeof text, "%.0f", value);
  } else {
    // The shortest of 15 or 17 digits that reads back as the same number.
    std::snprintf(text, sizeof text, "%.15g", value);
    // 0.1 survives 15 digits, but a third does not and is printed again with 17, enough for any
    // double.
    if (std::strtod(text, nullptr) != value) std::snprintf(text, sizeof text, "%.17g", value);
  }
  return text;
}

void MetricsText::Family(std::string_view name, std::string_view type, std::string_view help) {
  out_ += "# HELP ";
  out_ += name;
  out_ += ' ';
  // HELP text escapes only backslash and newline.
  for (char c : help) {
    if (c == '\\') {
      out_ += "\\\\";
    } else if (c == '\n') {
      out_ += "\\n";
    } else {
      out_ += c;
    }
  }
  out_ += "\n# TYPE ";
  out_ += name;
  out_ += ' ';
  out_ += type;
  out_ += '\n';
}

void MetricsText::Line(std::string_view name, MetricLabels labels, std::string_view extra_label,
                       std::string_view extra_value, double value) {
  out_ += name;
  if (labels.size() > 0 || !extra_label.empty()) {
    out_ += '{';
    bool first = true;
    for (const auto& [k, v] : labels) {
      if (!first) out_ += ',';
      first = false;
      out_ += k;
      out_ += "=\"";
      out_ += EscapeLabelValue(v);
      out_ += '"';
    }
    if (!extra_label.empty()) {
      if (!first) out_ += ',';
      out_ += extra_label;
      out_ += "=\"";
      // Written unescaped, unlike the labels above: Histogram passes only formatted numbers and
      // +Inf here.
      out_ += extra_value;
      out_ += '"';
    }
    out_ += '}';
  }
  out_ += ' ';
  out_ += Number(value);
  out_ += '\n';
}

void MetricsText::Sample(std::string_view name, MetricLabels labels, double value) {
  Line(name, labels, {}, {}, value);
}

void MetricsText::Histogram(std::string_view name, MetricLabels labels,
                            const LatencyHistogram::Reading& reading) {
  const std::string bucket = std::string(name) + "_bucket";
  for (std::size_t i = 0; i < LatencyHistogram::kBoundsUs.size(); ++i) {
    // Bounds are in microseconds but le is in seconds, like the sum, so a bound of 5000 would
    // appear as le="0.005".
    Line(bucket, labels, "le", Number(static_cast<double>(LatencyHistogram::kBoundsUs[i]) / 1e6),
         static_cast<double>(reading.cumulative[i]));
  }
  // The format wants the +Inf bucket to equal the total count, so this line and _count both use
  // reading.count.
  Line(bucket, labels, "le", "+Inf", static_cast<double>(reading.count));
  Line(std::string(name) + "_sum", labels, {}, {}, reading.sum_s);
  Line(std::string(name) + "_count", labels, {}, {}, static_cast<double>(reading.count));
}

}  // namespace zazo::zazod
