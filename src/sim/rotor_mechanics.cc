/*
 * Simulates a two-axis rotor and the A/D converter that reads its position. Time moves the axes
 * only through Update, which turns the clock time since the last call into travel, using the
 * direction Drive works out from the latch and the manual controls. Anything that changes drive,
 * speed or stops must therefore call Update first, so that the elapsed time is charged to the old
 * state. A strobe in WriteLatch freezes one sample in data_, and the status reads then count up to
 * readiness.
 */
#include "sim/rotor_mechanics.h"

#include <algorithm>
#include <cmath>

namespace zazo::sim {
namespace {

// The latch bits the controller listens to, as the board wires them.
constexpr std::uint8_t kElevationUp = 0x01;
constexpr std::uint8_t kElevationDown = 0x02;
constexpr std::uint8_t kAzimuthRight = 0x04;
constexpr std::uint8_t kAzimuthLeft = 0x08;
constexpr std::uint8_t kStrobe = 0x30;
constexpr std::uint8_t kSelectAzimuth = 0x40;
constexpr std::uint8_t kAzimuthActive = 0x80;
constexpr std::uint8_t kStatusReady = 0x01;

}  // namespace

// Only a reference to the clock is kept, so the clock must outlive this object. Starting last_us_
// at the present keeps the first Update from counting time before construction.
RotorMechanics::RotorMechanics(const Clock& clock) : clock_(clock), last_us_(clock.NowMicros()) {
  axes_[0].config = kDefaultAzimuth;
  axes_[0].angle = kDefaultAzimuth.start_deg;
  axes_[1].config = kDefaultElevation;
  axes_[1].angle = kDefaultElevation.start_deg;
}

int RotorMechanics::Drive(Axis axis) const {
  const AxisModel& a = At(axis);
  bool up = a.manual > 0;
  bool down = a.manual < 0;
  if (axis == Axis::kAzimuth) {
    const bool active = (latch_ & kAzimuthActive) != 0;
    up = up || (active && (latch_ & kAzimuthRight) != 0);
    down = down || (active && (latch_ & kAzimuthLeft) != 0);
  } else {
    up = up || (latch_ & kElevationUp) != 0;
    down = down || (latch_ & kElevationDown) != 0;
  }
  // Equal flags cover both no command and opposing ones. Latch 0x88 drives azimuth left (-1);
  // adding a manual +1 sets both flags and gives 0.
  return up == down ? 0 : (up ? 1 : -1);
}

// The drive of each motor is constant between two accesses (only a latch
// write or a control changes it), so moving by speed times the elapsed time
// is exact.
void RotorMechanics::Update() {
  const std::int64_t now = clock_.NowMicros();
  // A clock that stands still or steps back moves nothing and leaves last_us_ alone.
  if (now <= last_us_) return;
  const double seconds = static_cast<double>(now - last_us_) / 1e6;
  last_us_ = now;
  for (Axis axis : {Axis::kAzimuth, Axis::kElevation}) {
    AxisModel& a = At(axis);
    const int drive = Drive(axis);
    // last_us_ has already advanced, so time spent idle or jammed is dropped and releasing a jam
    // causes no jump.
    if (drive == 0 || a.jammed) continue;
    a.angle += drive * a.config.speed_deg_per_s * seconds;
    a.angle = std::clamp(a.angle, a.config.stop_low_deg, a.config.stop_high_deg);
  }
}

int RotorMechanics::count(Axis axis) {
  Update();
  const AxisModel& a = At(axis);
  const AxisConfig& c = a.config;
  const double span = c.pot_high_deg - c.pot_low_deg;
  const double fraction = span == 0 ? 0 : (a.angle - c.pot_low_deg) / span;
  // With the default azimuth pot, 180 degrees gives fraction 0.5 and 127.5, which rounds to 128.
  // Trim applies before the clamp, so a high gain saturates at 255.
  const double value = (c.pot_low_count + (c.pot_high_count - c.pot_low_count) * fraction) * a.trim;
  return static_cast<int>(std::clamp(std::lround(value), 0L, 255L));
}

int RotorMechanics::NextNoise() {
  // xorshift32: the same sequence for the same seed on every run.
  std::uint32_t x = noise_state_;
  x ^= x << 13;
  x ^= x >> 17;
  x ^= x << 5;
  noise_state_ = x;
  // The cast comes before the subtraction because an unsigned 0 - 1 would wrap.
  return static_cast<int>(x % 3) - 1;
}

int RotorMechanics::Sample(Axis axis) {
  int v = count(axis);
  if (noise_) v = std::clamp(v + NextNoise(), 0, 255);
  return v;
}

void RotorMechanics::WriteLatch(std::uint8_t value) {
  // The elapsed time belongs to the old latch value, so it must be applied before the new one is
  // stored.
  Update();
  latch_ = value;
  if ((value & kStrobe) != 0) {
    data_ = static_cast<std::uint8_t>(
        Sample((value & kSelectAzimuth) != 0 ? Axis::kAzimuth : Axis::kElevation));
    reads_since_strobe_ = 0;
    ++conversions_;
  }
}

std::uint8_t RotorMechanics::ReadAdcStatus() {
  Update();
  // Readiness is tested before this read is counted: with conversion_reads_ at 2, two reads return
  // 0 and the third returns ready.
  const bool ready = !adc_never_ready_ && reads_since_strobe_ >= conversion_reads_;
  if (reads_since_strobe_ < conversion_reads_) ++reads_since_strobe_;
  return ready ? kStatusReady : 0;
}

std::uint8_t RotorMechanics::ReadAdcData() {
  Update();
  return data_;
}

void RotorMechanics::Configure(Axis axis, const AxisConfig& config) {
  Update();
  At(axis).config = config;
  // The new config must already be stored, because SetAngle clamps to its stops.
  SetAngle(axis, config.start_deg);
}

void RotorMechanics::SetSpeed(Axis axis, double deg_per_s) {
  Update();
  At(axis).config.speed_deg_per_s = deg_per_s;
}

void RotorMechanics::SetStops(Axis axis, double low_deg, double high_deg) {
  Update();
  AxisModel& a = At(axis);
  a.config.stop_low_deg = low_deg;
  a.config.stop_high_deg = high_deg;
  // std::clamp requires low_deg not to exceed high_deg.
  a.angle = std::clamp(a.angle, low_deg, high_deg);
}

void RotorMechanics::SetPot(Axis axis, double low_deg, double low_count, double high_deg,
                            double high_count) {
  Update();
  AxisConfig& c = At(axis).config;
  c.pot_low_deg = low_deg;
  c.pot_low_count = low_count;
  c.pot_high_deg = high_deg;
  c.pot_high_count = high_count;
}

void RotorMechanics::SetNoise(bool on, std::uint32_t seed) {
  noise_ = on;
  noise_state_ = seed == 0 ? 1 : seed;  // xorshift never leaves 0
}

void RotorMechanics::Turn(Axis axis, int direction) {
  Update();
  At(axis).manual = direction > 0 ? 1 : (direction < 0 ? -1 : 0);
}

void RotorMechanics::TrimOutput(Axis axis, double gain) {
  Update();
  At(axis).trim = gain;
}

void RotorMechanics::Jam(Axis axis, bool jammed) {
  Update();
  At(axis).jammed = jammed;
}

void RotorMechanics::SetAngle(Axis axis, double deg) {
  Update();
  AxisModel& a = At(axis);
  a.angle = std::clamp(deg, a.config.stop_low_deg, a.config.stop_high_deg);
}

double RotorMechanics::angle(Axis axis) {
  Update();
  return At(axis).angle;
}

double RotorMechanics::heading() {
  // fmod keeps the sign of its dividend, hence the correction below. A left stop at 180 plus 270
  // degrees of travel gives 450, so heading 90.
  double h = std::fmod(left_stop_heading_ + angle(Axis::kAzimuth), 360.0);
  if (h < 0) h += 360.0;
  return h;
}

bool RotorMechanics::stalled(Axis axis) {
  Update();
  const AxisModel& a = At(axis);
  const int drive = Drive(axis);
  if (drive == 0) return false;
  if (a.jammed) return true;
  // Update clamps the angle exactly onto the stop, so these comparisons need no tolerance.
  return drive > 0 ? a.angle >= a.config.stop_high_deg : a.angle <= a.config.stop_low_deg;
}

bool RotorMechanics::moving(Axis axis) {
  Update();
  return Drive(axis) != 0 && !stalled(axis);
}

}  // namespace zazo::sim
