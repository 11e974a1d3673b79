/*
 * Checks the conversion between the 8-bit readings of a rotor and degrees, in both directions.
 * Make turns a compact row of calibration points into a Calibration, DeriveGeometry reduces that
 * to directions, origins and spans, and RawToDegrees and DegreesToRaw need both: anchors and skews
 * come from the calibration, scaling from the geometry. The later tests use the overloads that
 * take a Driver, where the derived geometry is stored and stays in use until DeriveGeometry runs
 * again.
 */
#include "rotor/position_conversion.h"

#include <gtest/gtest.h>

#include "driver/driver.h"
#include "support/rotor_printing.h"

namespace zazo {
namespace {

// Rows fill this by position, so the field order is part of every table below: degrees then
// reading, for the left, right, down and up points. The skews come last and default to 0, so eight
// values are enough for a row without skew.
struct Points {
  std::int16_t az_deg_lf, az_dec_lf, az_deg_rt, az_dec_rt;
  std::int16_t el_deg_dn, el_dec_dn, el_deg_up, el_dec_up;
  std::int16_t az_skew = 0, el_skew = 0;
};

// Fields that Points lacks, such as the dead bands and park values, keep the defaults of
// Calibration.
Calibration Make(const Points& p) {
  Calibration c;
  c.AzimDegLf = p.az_deg_lf;
  c.AzimDecLf = p.az_dec_lf;
  c.AzimDegRt = p.az_deg_rt;
  c.AzimDecRt = p.az_dec_rt;
  c.ElevDegDn = p.el_deg_dn;
  c.ElevDecDn = p.el_dec_dn;
  c.ElevDegUp = p.el_deg_up;
  c.ElevDecUp = p.el_dec_up;
  c.AzimSkew = p.az_skew;
  c.ElevSkew = p.el_skew;
  return c;
}

constexpr Points kDefault{180, 0, 180, 255, 0, 0, 180, 255};
constexpr Points kCalibrated{180, 20, 179, 230, 0, 12, 90, 200};
// The azimuth readings of kCalibrated exchanged, so degrees fall as the count rises: 179 at count
// 20, 180 at count 230.
constexpr Points kSwapped{180, 230, 179, 20, 0, 12, 90, 200};

TEST(DeriveGeometry, DefaultCalibratedAndSwapped) {
  struct Case {
    Points points;
    RotorGeometry want;
  };
  // The origin is the lower of the two readings and the span their distance, so kCalibrated and
  // kSwapped share 20 and 210 and differ only in azim_dir. Direction is 1 only if the right or up
  // reading is the higher, so equal readings give 0. The elevation degree span keeps its sign: 0 -
  // 90 = -90.
  const Case cases[] = {
      {kDefault, {1, 0, 255, 1, 0, 255, 180}},
      {kCalibrated, {1, 20, 210, 1, 12, 188, 90}},
      {kSwapped, {0, 20, 210, 1, 12, 188, 90}},
      {{0, 100, 0, 100, 90, 200, 0, 10}, {0, 100, 0, 0, 10, 190, -90}},  // equal, reversed
  };
  for (const Case& c : cases) {
    const RotorGeometry g = DeriveGeometry(Make(c.points));
    EXPECT_EQ(g.azim_dir, c.want.azim_dir);
    EXPECT_EQ(g.azim_origin, c.want.azim_origin);
    EXPECT_EQ(g.azim_span, c.want.azim_span);
    EXPECT_EQ(g.elev_dir, c.want.elev_dir);
    EXPECT_EQ(g.elev_origin, c.want.elev_origin);
    EXPECT_EQ(g.elev_span, c.want.elev_span);
    EXPECT_EQ(g.elev_deg_span, c.want.elev_deg_span);
  }
}

// The name becomes the suffix of the test name, so it must be unique in its table and hold only
// letters, digits and underscores. Whether in and out are counts or degrees depends on the table
// that uses the row.
struct ConversionCase {
  const char* name;
  Points points;
  RotorPosition in;
  RotorPosition out;
};

class RawToDegreesTable : public ::testing::TestWithParam<ConversionCase> {};
class DegreesToRawTable : public ::testing::TestWithParam<ConversionCase> {};

TEST_P(RawToDegreesTable, Converts) {
  const Calibration c = Make(GetParam().points);
  EXPECT_EQ(RawToDegrees(c, DeriveGeometry(c), GetParam().in), GetParam().out);
}

TEST_P(DegreesToRawTable, Converts) {
  const Calibration c = Make(GetParam().points);
  EXPECT_EQ(DegreesToRaw(c, DeriveGeometry(c), GetParam().in), GetParam().out);
}

// Works on its own copy of the points, so the shared constants stay as they are.
Points WithSkew(Points p, std::int16_t az, std::int16_t el) {
  p.az_skew = az;
  p.el_skew = el;
  return p;
}

// Elevation truncates toward zero: 100 * 180 / 255 = 70.6 gives 70, and 12 counts below the down
// point, -12 * 90 / 188 = -5.7, give -5. Azimuth ends 359 degrees past the anchor, not 360, so
// Default64 gives 269 although 64 * 360 / 255 = 90.4. With swapped readings the degrees are
// subtracted: 179 - 179 = 0 in SwappedMiddle. Skew is added last, and only azimuth wraps into a
// full turn.
INSTANTIATE_TEST_SUITE_P(
    Examples, RawToDegreesTable,
    ::testing::Values(
        ConversionCase{"Default100", kDefault, {100, 100}, {320, 70}},
        ConversionCase{"Default0", kDefault, {0, 0}, {180, 0}},
        ConversionCase{"Default1SameDegreeAsOrigin", kDefault, {1, 1}, {180, 0}},
        ConversionCase{"Default2", kDefault, {2, 2}, {182, 1}},
        ConversionCase{"Default128", kDefault, {128, 128}, {0, 90}},
        ConversionCase{"DefaultFarEnd", kDefault, {255, 255}, {179, 180}},
        ConversionCase{"Default64", kDefault, {64, 64}, {269, 45}},
        ConversionCase{"Calibrated", kCalibrated, {125, 106}, {359, 45}},
        ConversionCase{"CalibratedFarEnd", kCalibrated, {230, 200}, {179, 90}},
        ConversionCase{"SwappedOrigin", kSwapped, {20, 12}, {179, 0}},
        ConversionCase{"SwappedMiddle", kSwapped, {125, 12}, {0, 0}},
        ConversionCase{"ElevationBelowDownExtrapolates", kCalibrated, {20, 0}, {180, -5}},
        ConversionCase{"ElevationAboveUpExtrapolates", kCalibrated, {20, 255}, {180, 116}},
        ConversionCase{"AzimSkew5", WithSkew(kDefault, 5, 0), {100, 0}, {325, 0}},
        ConversionCase{"SkewWrapsBelowZero", WithSkew(kDefault, -200, -3), {0, 0}, {340, -3}},
        ConversionCase{"SpanTwoFarEnd", {10, 50, 10, 52, 0, 0, 180, 255}, {52, 0}, {9, 0}},
        // Elevation Up reading below Down: the anchor is ElevDegUp.
        ConversionCase{"ReversedElevation", {180, 0, 180, 255, 0, 255, 90, 0}, {0, 255}, {180, 0}}),
    [](const auto& p) { return p.param.name; });

// Targets round to the nearest count: 90 * 255 / 360 = 63.75 gives 64. The half is added before
// truncation toward zero, so -10 degrees, -14.17 counts, become -13.67 and then -13. Elevation is
// not clamped to the readings, which is how 283 arises. Skew comes off first: 325 - 5 - 180 = 140
// degrees, or 99 counts.
INSTANTIATE_TEST_SUITE_P(
    Examples, DegreesToRawTable,
    ::testing::Values(
        ConversionCase{"Default270_45", kDefault, {270, 45}, {64, 64}},
        ConversionCase{"Default0_0", kDefault, {0, 0}, {128, 0}},
        ConversionCase{"Default180_180", kDefault, {180, 180}, {0, 255}},
        ConversionCase{"NegativeAzimuthWraps", kDefault, {-90, 45}, {64, 64}},
        ConversionCase{"LargeAzimuthWraps", kDefault, {630, 45}, {64, 64}},
        // -32768 - 180 wraps in 16 bits to 32588, which is 188 past a full turn.
        ConversionCase{"MostNegativeAzimuthWrapsIn16Bits", kDefault, {-32768, 0}, {133, 0}},
        ConversionCase{"ElevationBeyondUp", kDefault, {270, 200}, {64, 283}},
        ConversionCase{"ElevationBelowDownTruncatesToZero", kDefault, {270, -10}, {64, -13}},
        ConversionCase{"Calibrated270_45", kCalibrated, {270, 45}, {73, 106}},
        ConversionCase{"CalibratedLeftAndDownPoints", kCalibrated, {180, 0}, {20, 12}},
        ConversionCase{"Swapped179", kSwapped, {179, 0}, {20, 12}},
        ConversionCase{"AzimSkew5", WithSkew(kDefault, 5, 0), {325, 0}, {99, 0}},
        ConversionCase{"ElevSkew", WithSkew(kDefault, 0, 10), {0, 55}, {128, 64}}),
    [](const auto& p) { return p.param.name; });

// The far end of any span of 2 or more is one degree below the anchor.
TEST(RawToDegrees, FarEndIsAnchorPlus359ForEverySpan) {
  // The lower reading is 0, so the span is also the far reading; 90 + 359 wraps to 89.
  for (std::int16_t span = 2; span <= 255; ++span) {
    const Calibration c = Make({90, 0, 90, span, 0, 0, 180, 255});
    const RotorGeometry g = DeriveGeometry(c);
    EXPECT_EQ(RawToDegrees(c, g, {0, 0}).azimuth, 90) << span;
    EXPECT_EQ(RawToDegrees(c, g, {span, 0}).azimuth, 89) << span;
  }
}

// The geometry of the last enable stays in force until the next one, while
// anchors and skews act at once.
TEST(Conversion, KeepsTheGeometryOfTheLastEnable) {
  Driver d{Platform{}};
  DeriveGeometry(d);
  d.rotor.calibration.AzimDecRt = 100;  // spans change only at the next enable
  d.rotor.calibration.ElevDecUp = 50;
  RotorPosition deg;
  RawToDegrees(d, deg, RotorPosition{100, 100});
  EXPECT_EQ(deg, (RotorPosition{320, 70}));
  d.rotor.calibration.AzimSkew = 5;  // but a skew acts at once
  RawToDegrees(d, deg, RotorPosition{100, 100});
  EXPECT_EQ(deg, (RotorPosition{325, 70}));
  DeriveGeometry(d);
  // The new spans are 100 and 50, so both readings are now far ends: 180 + 359 + skew 5 wraps to
  // 184, and elevation reaches 180.
  RawToDegrees(d, deg, RotorPosition{100, 50});
  EXPECT_EQ(deg, (RotorPosition{184, 180}));
  RotorPosition raw;
  // Azimuth 5 less skew 5 is 180 degrees past the anchor, half of the 100 counts; 90 of 180
  // degrees is half of 50.
  DegreesToRaw(d, raw, RotorPosition{5, 90});
  EXPECT_EQ(raw, (RotorPosition{50, 25}));
}

// With nothing to divide by, an axis converts every reading to its anchor
// plus skew and every target to its origin reading.
TEST(Conversion, ZeroSpansGiveAnchorAndOrigin) {
  struct Case {
    const char* name;
    Points points;
    RotorPosition raw_in, degrees_out, degrees_in, raw_out;
    bool az_ok, el_ok;
  };
  // Equal readings give direction 0, so the anchor is the right or up point: 10 and 90 here, not
  // 200 and 5. Equal elevation degrees with differing readings keep direction 1 and the down
  // anchor. In the last row 10 + 355 wraps to 5 and 30 - 4 is 26.
  const Case cases[] = {
      {"EqualAzimuthReadings",
       {200, 77, 10, 77, 0, 0, 180, 255},
       {0, 128},
       {10, 90},
       {270, 45},
       {77, 64},
       false,
       true},
      {"EqualElevationReadings",
       {180, 0, 180, 255, 5, 40, 90, 40},
       {128, 200},
       {0, 90},
       {0, 45},
       {128, 40},
       true,
       false},
      {"EqualElevationDegrees",
       {180, 0, 180, 255, 30, 0, 30, 255},
       {128, 200},
       {0, 30},
       {0, 45},
       {128, 0},
       true,
       false},
      {"SkewsStillApply",
       {200, 77, 10, 77, 30, 0, 30, 255, 355, -4},
       {9, 9},
       {5, 26},
       {270, 45},
       {77, 0},
       false,
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Calibration cal = Make(c.points);
    const RotorGeometry g = DeriveGeometry(cal);
    // Azimuth counts as calibrated by its reading span alone; elevation needs both a reading span
    // and a degree span.
    EXPECT_EQ(AzimuthCalibrated(g), c.az_ok);
    EXPECT_EQ(ElevationCalibrated(g), c.el_ok);
    EXPECT_EQ(RawToDegrees(cal, g, c.raw_in), c.degrees_out);
    EXPECT_EQ(DegreesToRaw(cal, g, c.degrees_in), c.raw_out);
  }
}

// Before the first enable the geometry has no elevation degree span.
TEST(Conversion, GeometryBeforeFirstEnable) {
  // DeriveGeometry is deliberately not called. Azimuth already converts as with the default
  // points, while elevation stays at anchor 0 and origin 0.
  Driver d{Platform{}};
  EXPECT_TRUE(AzimuthCalibrated(d.rotor.geometry));
  EXPECT_FALSE(ElevationCalibrated(d.rotor.geometry));
  RotorPosition deg;
  RawToDegrees(d, deg, RotorPosition{100, 100});
  EXPECT_EQ(deg, (RotorPosition{320, 0}));
  RotorPosition raw;
  DegreesToRaw(d, raw, RotorPosition{270, 45});
  EXPECT_EQ(raw, (RotorPosition{64, 0}));
}

}  // namespace
}  // namespace zazo
