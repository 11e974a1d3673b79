#include "host/journal/pass_summary.h"

#include <gtest/gtest.h>

#include "zazo/zazo.h"

namespace zazo::journal {
namespace {

TEST(PointingError, IsTheAngleOnTheSkyNotTheDifferenceOfAngles) {
  struct Case {
    double az1, el1, az2, el2, want;
  };
  const Case cases[] = {
      {180, 30, 180, 30, 0},
      {180, 30, 185, 30, 4.3293},  // a degree of azimuth is cos(el) on the sky
      {0, 0, 10, 0, 10},           // on the horizon it is a whole degree
      {359, 10, 1, 10, 1.9696},    // across north, the short way
      {10, 90, 200, 90, 0},        // at the zenith azimuth does not matter
      {0, 0, 180, 0, 180},
      {90, 10, 90, 40, 30},
  };
  for (const Case& c : cases) {
    EXPECT_NEAR(PointingErrorDeg(c.az1, c.el1, c.az2, c.el2), c.want, 1e-3)
        << c.az1 << "/" << c.el1 << " to " << c.az2 << "/" << c.el2;
  }
}

TEST(AzimuthStep, TakesTheShortWayRound) {
  const double cases[][3] = {{10, 20, 10},   {20, 10, -10}, {350, 10, 20},
                             {10, 350, -20}, {0, 180, 180}, {180, 0, 180}};
  for (const auto& c : cases) EXPECT_DOUBLE_EQ(AzimuthStep(c[0], c[1]), c[2]);
}

PassSample S(std::int64_t t_ms, int taz, int tel, int az, int el, std::uint8_t relays = 0,
             std::uint16_t status = 0) {
  PassSample s;
  s.t_ms = t_ms;
  s.has_target = true;
  s.target_az = static_cast<std::int16_t>(taz);
  s.target_el = static_cast<std::int16_t>(tel);
  s.az = static_cast<std::int16_t>(az);
  s.el = static_cast<std::int16_t>(el);
  s.relays = relays;
  s.status = status;
  return s;
}

TEST(SummarizePass, ErrorsCountOnlySamplesWithATargetAndTheTimeUntilTheNext) {
  // Errors on the horizon are plain azimuth differences: 0, 2, 8, 1, 6.
  PassSample none;
  none.t_ms = 0;
  none.az = 50;
  const std::vector<PassSample> samples = {none,
                                           S(250, 100, 0, 100, 0),
                                           S(500, 100, 0, 98, 0),
                                           S(1000, 100, 0, 92, 0),
                                           S(1250, 100, 0, 99, 0),
                                           S(1500, 100, 0, 106, 0)};
  const PassSummary s = SummarizePass(samples, 2.0, 5.0);
  EXPECT_EQ(s.samples, 6);
  EXPECT_DOUBLE_EQ(s.duration_s, 2.0);
  ASSERT_TRUE(s.error_mean_deg && s.error_p95_deg && s.error_max_deg);
  EXPECT_NEAR(*s.error_mean_deg, (0 + 2 + 8 + 1 + 6) / 5.0, 1e-9);
  EXPECT_NEAR(*s.error_max_deg, 8, 1e-9);
  // Nearest rank of five: the fifth, the largest.
  EXPECT_NEAR(*s.error_p95_deg, 8, 1e-9);
  // Above 5 deg: the 8 (until the next sample, 250 ms) and the 6 (the last
  // sample, which stands for no time).
  EXPECT_NEAR(s.error_over_s, 0.25, 1e-9);
  // Travel from the sample without a target on: 50 -> 100 -> 98 -> 92 -> 99 -> 106.
  EXPECT_NEAR(s.travel_az_deg, 50 + 2 + 6 + 7 + 7, 1e-9);
}

TEST(SummarizePass, NinetyFifthPercentileIsTheNearestRank) {
  std::vector<PassSample> samples;
  for (int i = 1; i <= 40; ++i) samples.push_back(S(i * 250, 0, 0, i, 0));  // errors 1..40
  const PassSummary s = SummarizePass(samples, 10, 5);
  EXPECT_NEAR(*s.error_p95_deg, 38, 1e-9);  // ceil(0.95 * 40) = 38th
  EXPECT_NEAR(*s.error_max_deg, 40, 1e-9);
}

TEST(SummarizePass, NoTargetNoError) {
  PassSample a;
  a.t_ms = 0;
  PassSample b = a;
  b.t_ms = 250;
  const PassSummary s = SummarizePass({a, b}, 0.25, 5);
  EXPECT_FALSE(s.error_mean_deg);
  EXPECT_FALSE(s.error_max_deg);
  EXPECT_EQ(s.error_over_s, 0);
}

TEST(SummarizePass, StallsAreBitsThatComeUpDuringThePass) {
  const std::vector<PassSample> samples = {
      S(0, 0, 0, 0, 0, 0, STALL_ELEV),  // up before the pass began: not this pass's
      S(250, 0, 0, 0, 0, 0, STALL_ELEV | STALL_AZIM), S(500, 0, 0, 0, 0, 0, 0),
      S(750, 0, 0, 0, 0, 0, STALL_ELEV), S(1000, 0, 0, 0, 0, 0, STALL_ELEV)};
  EXPECT_EQ(SummarizePass(samples, 1, 5).stalls, 2);
}

TEST(SummarizePass, SpeedIsMeasuredWhereTheRelayRanTheWholeIntervalWithoutAStall) {
  std::vector<PassSample> samples;
  // Azimuth right at 6 deg/s for 3 s, elevation up at 3 deg/s meanwhile,
  // except for 1 s where the elevation is stalled and does not move.
  for (int i = 0; i <= 12; ++i) {
    const bool el_stalled = i >= 4 && i <= 8;
    const int el = i < 4 ? 3 * i / 4 : (i <= 8 ? 3 : 3 + 3 * (i - 8) / 4);
    samples.push_back(S(i * 250, 0, 0, 10 + 6 * i / 4, el,
                        kRelayAzRight | (el_stalled ? 0 : kRelayElUp),
                        el_stalled ? STALL_ELEV : 0));
  }
  const PassSummary s = SummarizePass(samples, 3, 5);
  ASSERT_TRUE(s.speed_deg_s[static_cast<int>(Motion::kAzRight)]);
  // Whole degrees of a 6 deg/s axis sampled 4 times a second.
  EXPECT_NEAR(*s.speed_deg_s[static_cast<int>(Motion::kAzRight)], 18.0 / 3.0, 0.01);
  // Elevation ran 1.5 s unstalled in all (less than the least time): no speed.
  EXPECT_FALSE(s.speed_deg_s[static_cast<int>(Motion::kElUp)]);
  EXPECT_FALSE(s.speed_deg_s[static_cast<int>(Motion::kAzLeft)]);
}

TEST(SummarizePass, SpeedOfATurnLeftAcrossNorthIsPositive) {
  std::vector<PassSample> samples;
  for (int i = 0; i <= 12; ++i) {
    samples.push_back(S(i * 250, 0, 0, (360 + 10 - 2 * i) % 360, 0, kRelayAzLeft));
  }
  const PassSummary s = SummarizePass(samples, 3, 5);
  ASSERT_TRUE(s.speed_deg_s[static_cast<int>(Motion::kAzLeft)]);
  EXPECT_NEAR(*s.speed_deg_s[static_cast<int>(Motion::kAzLeft)], 8.0, 1e-9);
  EXPECT_NEAR(s.travel_az_deg, 24, 1e-9);
}

}  // namespace
}  // namespace zazo::journal
