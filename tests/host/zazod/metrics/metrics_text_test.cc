/*
 * Checks the metrics text that Prometheus reads and the counters that feed it. The writer appends
 * families, samples and histograms to one text; a latency histogram is first read into a snapshot
 * and then handed to it, while request counts are walked with a callback that gets command, result
 * label and count. Both counters are fed from several threads at once and read after the joins, so
 * their totals have to be exact.
 */
#include "host/zazod/metrics/metrics_text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <thread>
#include <vector>

namespace zazo::zazod {
namespace {

TEST(MetricsText, WritesFamiliesSamplesAndEscapedLabels) {
  MetricsText t;
  t.Family("zazo_x_total", "counter", "Things, with a \\ and\na newline.");
  t.Sample("zazo_x_total", {{"client", "a \"quoted\" \\ name\n"}, {"axis", "azimuth"}}, 3);
  t.Sample("zazo_x_total", 0.25);
  // The help text has its backslash and newline escaped, a label value its double quotes as well.
  // Labels keep the order they were given in, and a sample without labels gets no braces.
  EXPECT_EQ(t.text(),
            "# HELP zazo_x_total Things, with a \\\\ and\\na newline.\n"
            "# TYPE zazo_x_total counter\n"
            "zazo_x_total{client=\"a \\\"quoted\\\" \\\\ name\\n\",axis=\"azimuth\"} 3\n"
            "zazo_x_total 0.25\n");
}

TEST(MetricsText, NumbersAreExactAndShort) {
  // A third needs 17 digits to read back as the same double, while 0.1 must not grow a tail of
  // digits. Large whole numbers such as 1798843256 keep all their digits instead of turning to an
  // exponent.
  const std::pair<double, const char*> cases[] = {{0, "0"},
                                                  {435000000, "435000000"},
                                                  {-3, "-3"},
                                                  {0.1, "0.1"},
                                                  {5e-05, "5e-05"},
                                                  {1.0 / 3, "0.33333333333333331"},
                                                  {1798843256, "1798843256"},
                                                  {1e300, "1e+300"}};
  for (const auto& [value, text] : cases) EXPECT_EQ(MetricsText::Number(value), text) << value;
  EXPECT_EQ(MetricsText::Number(std::numeric_limits<double>::infinity()), "+Inf");
  EXPECT_EQ(MetricsText::Number(std::nan("")), "NaN");
}

TEST(MetricsText, HistogramBucketsAreCumulativeAndInfIsTheCount) {
  LatencyHistogram h;
  // Observations are in microseconds, bounds and sum in seconds. A bound includes its own value:
  // 10 and 50 count at 5e-05, 51 first at 0.0001 and 900 at 0.001. The sum of 2001011 us is
  // written as 2.001011.
  for (std::int64_t us : {10, 50, 51, 900, 2'000'000}) h.Observe(us);
  MetricsText t;
  t.Histogram("zazo_d_seconds", {{"protocol", "rotctld"}}, h.Read());
  const std::string& s = t.text();
  EXPECT_NE(s.find("zazo_d_seconds_bucket{protocol=\"rotctld\",le=\"5e-05\"} 2\n"),
            std::string::npos)
      << s;
  EXPECT_NE(s.find("le=\"0.0001\"} 3\n"), std::string::npos);
  EXPECT_NE(s.find("le=\"0.001\"} 4\n"), std::string::npos);
  EXPECT_NE(s.find("le=\"1\"} 4\n"), std::string::npos);  // 2 s is above every bound
  EXPECT_NE(s.find("le=\"+Inf\"} 5\n"), std::string::npos);
  EXPECT_NE(s.find("zazo_d_seconds_sum{protocol=\"rotctld\"} 2.001011\n"), std::string::npos);
  EXPECT_NE(s.find("zazo_d_seconds_count{protocol=\"rotctld\"} 5\n"), std::string::npos);
}

TEST(LatencyHistogram, ObservationsOfManyThreadsAllCount) {
  // More threads than the histogram keeps shards, so that some share one.
  LatencyHistogram h;
  std::vector<std::thread> threads;
  for (int t = 0; t < 20; ++t) {
    threads.emplace_back([&h, t] {
      // Ten threads report 40 us and ten 2000 us, 500 times each, so a lost update shows in the
      // count and in the sum, which must be 10.2 s.
      for (int i = 0; i < 500; ++i) h.Observe(t % 2 == 0 ? 40 : 2000);
    });
  }
  for (std::thread& t : threads) t.join();
  const LatencyHistogram::Reading r = h.Read();
  EXPECT_EQ(r.cumulative[0], 10u * 500);  // 40 us: at most 50 us
  EXPECT_EQ(r.count, 20u * 500);
  EXPECT_DOUBLE_EQ(r.sum_s, (10 * 500 * 40 + 10 * 500 * 2000) / 1e6);
}

TEST(RequestCounts, CountsEachCommandByResultAcrossThreads) {
  static constexpr std::string_view kGet = "get_pos";
  static constexpr std::string_view kSet = "set_pos";
  RequestCounts counts;
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 1000; ++i) {
        counts.Count(kGet, 0);
        // True for i = 0, 10, ... 990: 100 refusals a thread, 400 from all four.
        if (i % 10 == 0) counts.Count(kSet, -1);
      }
    });
  }
  for (std::thread& t : threads) t.join();
  counts.Count(kSet, -99);  // beyond hamlib's codes
  counts.Count({}, 0);      // no command: not counted
  std::map<std::string, std::uint64_t> seen;
  // Adding up keeps the result right even if a pair is reported more than once. Comparing the
  // whole map also catches an entry for the empty command.
  counts.ForEach([&](std::string_view c, std::string_view r, std::uint64_t n) {
    seen[std::string(c) + " " + std::string(r)] += n;
  });
  const std::map<std::string, std::uint64_t> want = {
      {"get_pos ok", 4000}, {"set_pos einval", 400}, {"set_pos other", 1}};
  EXPECT_EQ(seen, want);
}

TEST(ResultLabel, NamesHamlibCodes) {
  EXPECT_EQ(ResultLabel(0), "ok");
  EXPECT_EQ(ResultLabel(-1), "einval");
  EXPECT_EQ(ResultLabel(-4), "enimpl");
  EXPECT_EQ(ResultLabel(-8), "eproto");
  EXPECT_EQ(ResultLabel(-9), "erjcted");
  EXPECT_EQ(ResultLabel(-11), "enavail");
  EXPECT_EQ(ResultLabel(-17), "edom");
  // Hamlib reports errors as negative numbers, so a positive 3 has no name of its own, and neither
  // has -18, just past -17.
  EXPECT_EQ(ResultLabel(-18), "other");
  EXPECT_EQ(ResultLabel(3), "other");
}

}  // namespace
}  // namespace zazo::zazod
