#include "rotor/position_conversion.h"

#include <cstdint>

#include "driver/driver.h"

namespace zazo {
namespace {

// Sums and differences wrap modulo 2^16 like the 16-bit registers they were
// made for; C++20 defines the narrowing conversion as exactly that.
std::int16_t Add(std::int16_t a, std::int16_t b) { return static_cast<std::int16_t>(a + b); }
std::int16_t Sub(std::int16_t a, std::int16_t b) { return static_cast<std::int16_t>(a - b); }
std::int32_t Mul(std::int16_t a, std::int16_t b) {
  return static_cast<std::int32_t>(a) * static_cast<std::int32_t>(b);
}
// A signed 32-bit division truncating towards zero; its quotient is used as
// a 16-bit value. `divisor` is never 0 here (callers check the spans), and
// the only operands able to overflow (INT32_MIN / -1) cannot arise from two
// 16-bit factors plus a 16-bit term.
std::int16_t Div(std::int32_t dividend, std::int16_t divisor) {
  return static_cast<std::int16_t>(dividend / divisor);
}
std::int16_t Half(std::int16_t v) { return static_cast<std::int16_t>(v / 2); }

// Into 0..359; the same result as subtracting 360 while above 359 and then
// adding 360 while below 0, without a loop of up to 91 rounds.
std::int16_t WrapDegrees(std::int16_t d) {
  int r = d % 360;
  if (r < 0) r += 360;
  return static_cast<std::int16_t>(r);
}

constexpr std::int16_t kFullTurn = 360;

}  // namespace

RotorGeometry DeriveGeometry(const Calibration& c) {
  RotorGeometry g;
  const std::int16_t az_lf = c.AzimDecLf;
  const std::int16_t az_rt = c.AzimDecRt;
  g.azim_dir = az_rt > az_lf ? 1 : 0;
  g.azim_origin = g.azim_dir == 1 ? az_lf : az_rt;
  g.azim_span = g.azim_dir == 1 ? Sub(az_rt, az_lf) : Sub(az_lf, az_rt);

  const std::int16_t el_dn = c.ElevDecDn;
  const std::int16_t el_up = c.ElevDecUp;
  g.elev_dir = el_up > el_dn ? 1 : 0;
  g.elev_origin = g.elev_dir == 1 ? el_dn : el_up;
  g.elev_span = g.elev_dir == 1 ? Sub(el_up, el_dn) : Sub(el_dn, el_up);
  g.elev_deg_span = Sub(c.ElevDegUp, c.ElevDegDn);
  return g;
}

void DeriveGeometry(Driver& d) { d.rotor.geometry = DeriveGeometry(d.rotor.calibration); }

// A span can also come out negative when the two readings are more than
// 32767 apart and the 16-bit difference wraps; only 0 leaves nothing to
// divide by, and the conversions stay defined for any other value.
bool AzimuthCalibrated(const RotorGeometry& g) { return g.azim_span != 0; }
bool ElevationCalibrated(const RotorGeometry& g) {
  return g.elev_span != 0 && g.elev_deg_span != 0;
}

RotorPosition RawToDegrees(const Calibration& c, const RotorGeometry& g, RotorPosition raw) {
  RotorPosition out;

  std::int16_t q = 0;
  if (AzimuthCalibrated(g)) {
    // Half the span is subtracted so that the origin gives 0 and the far end
    // of the span gives 359, never 360.
    q = Div(Mul(Sub(raw.azimuth, g.azim_origin), kFullTurn) - Half(g.azim_span), g.azim_span);
  }
  std::int16_t az = g.azim_dir == 1 ? Add(c.AzimDegLf, q) : Sub(c.AzimDegRt, q);
  out.azimuth = WrapDegrees(Add(az, c.AzimSkew));

  std::int16_t r = 0;
  if (ElevationCalibrated(g)) {
    r = Div(Mul(Sub(raw.elevation, g.elev_origin), g.elev_deg_span), g.elev_span);
  }
  std::int16_t el = g.elev_dir == 1 ? Add(c.ElevDegDn, r) : Sub(c.ElevDegUp, r);
  out.elevation = Add(el, c.ElevSkew);
  return out;
}

void RawToDegrees(const Driver& d, RotorPosition& degrees, const RotorPosition& raw) {
  degrees = RawToDegrees(d.rotor.calibration, d.rotor.geometry, raw);
}

RotorPosition DegreesToRaw(const Calibration& c, const RotorGeometry& g, RotorPosition degrees) {
  RotorPosition out;

  std::int16_t n = Sub(degrees.azimuth, c.AzimSkew);
  n = g.azim_dir == 1 ? Sub(n, c.AzimDegLf) : Sub(c.AzimDegRt, n);
  n = WrapDegrees(n);
  // With a span of 0 this gives the origin, which is all an uncalibrated
  // axis has; no special case needed.
  out.azimuth = Add(Div(Mul(n, g.azim_span) + 180, kFullTurn), g.azim_origin);

  std::int16_t e = Sub(degrees.elevation, c.ElevSkew);
  e = g.elev_dir == 1 ? Sub(e, c.ElevDegDn) : Sub(c.ElevDegUp, e);
  std::int16_t steps = 0;
  if (ElevationCalibrated(g)) {
    steps = Div(Mul(e, g.elev_span) + Half(g.elev_deg_span), g.elev_deg_span);
  }
  out.elevation = Add(steps, g.elev_origin);
  return out;
}

void DegreesToRaw(const Driver& d, RotorPosition& raw, const RotorPosition& degrees) {
  raw = DegreesToRaw(d.rotor.calibration, d.rotor.geometry, degrees);
}

}  // namespace zazo
