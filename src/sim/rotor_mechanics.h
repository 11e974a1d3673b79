#ifndef ZAZO_SIM_ROTOR_MECHANICS_H_
#define ZAZO_SIM_ROTOR_MECHANICS_H_

#include <cstdint>

#include "platform/clock.h"

namespace zazo::sim {

enum class Axis : int { kAzimuth = 0, kElevation = 1 };

// One axis of the simulated rotor and its potentiometer. Angles are the
// axis's own: azimuth in degrees of travel clockwise from the left stop,
// elevation in degrees above the horizon.
struct AxisConfig {
  double speed_deg_per_s;
  double stop_low_deg;   // mechanical stop reached by Left / Down
  double stop_high_deg;  // mechanical stop reached by Right / Up
  // The potentiometer, as two (angle, count) points; the count between and
  // beyond them is linear in the angle, rounded and held to 0..255. Swapping
  // the counts gives a reversed pot; other counts a miscalibrated one.
  double pot_low_deg;
  double pot_low_count;
  double pot_high_deg;
  double pot_high_count;
  double start_deg;
};

// Close to a common az/el rotor, and in agreement with the driver's default
// calibration: azimuth 360 degrees of travel from a left stop pointing at
// 180 to a right stop at 180 (counts 0 to 255), elevation 0 to 180 degrees
// (counts 0 to 255). The antenna starts north at the horizon.
inline constexpr AxisConfig kDefaultAzimuth = {6.0, 0.0, 360.0, 0.0, 0.0, 360.0, 255.0, 180.0};
inline constexpr AxisConfig kDefaultElevation = {3.0, 0.0, 180.0, 0.0, 0.0, 180.0, 255.0, 0.0};
inline constexpr double kDefaultLeftStopHeading = 180.0;

// The test-facing face of the simulated rotor: the controller behind the
// board's latch and A/D. The board calls WriteLatch, ReadAdcStatus and
// ReadAdcData; tests move the simulated world with the rest.
//
// Motors: an azimuth relay turns the azimuth motor only together with
// kLatchAzActive (the line the driver raises with either azimuth relay);
// the elevation relays turn the elevation motor directly. A motor turns at
// its speed until a mechanical stop, where it stalls. The manual controls
// turn a motor as the controller's front-panel buttons do, regardless of the
// latch. Opposite commands on one axis (both relays, or a relay against the
// manual control) cancel: the motor does not turn.
//
// A/D: a latch write with either strobe bit set samples the channel that
// write selects (bit 6: 1 azimuth, 0 elevation) and starts a conversion; the
// status bit (bit 0 at PortBase + 0) comes up after `conversion_reads`
// status reads, or never in the fault mode. The data port gives the last
// sample whatever the status says.
//
// Time comes from the clock: positions are brought up to date lazily at
// every access, so a virtual-time test is exact. No threads, no wall clock;
// nothing is thread-safe, so call everything from the thread that drives
// the ports (or under the same lock). Nothing allocates.
class RotorMechanics {
 public:
  explicit RotorMechanics(const Clock& clock);

  // Board face.
  void WriteLatch(std::uint8_t value);
  std::uint8_t ReadAdcStatus();
  std::uint8_t ReadAdcData();

  // Configuration; each brings positions up to date first.
  void Configure(Axis axis, const AxisConfig& config);
  const AxisConfig& config(Axis axis) const { return At(axis).config; }
  void SetSpeed(Axis axis, double deg_per_s);
  void SetStops(Axis axis, double low_deg, double high_deg);
  void SetPot(Axis axis, double low_deg, double low_count, double high_deg, double high_count);
  void SetLeftStopHeading(double heading_deg) { left_stop_heading_ = heading_deg; }
  // One-count noise on every sample: -1, 0 or +1 from a fixed-seed sequence.
  void SetNoise(bool on, std::uint32_t seed = 1);
  // Status reads after a strobe before the status bit comes up (default 2).
  void SetConversionReads(int reads) { conversion_reads_ = reads < 0 ? 0 : reads; }
  void SetAdcNeverReady(bool never) { adc_never_ready_ = never; }

  // Manual controls and faults.
  // -1 turns Left / Down, +1 Right / Up, 0 releases the button.
  void Turn(Axis axis, int direction);
  // The controller's output voltage trim: scales the axis's pot output
  // (1.0, the default, leaves it as configured).
  void TrimOutput(Axis axis, double gain);
  // A jammed axis stays at its angle whatever drives it.
  void Jam(Axis axis, bool jammed);
  // Puts the axis at an angle (held within its stops) at once.
  void SetAngle(Axis axis, double deg);

  // What the simulated world holds now.
  double angle(Axis axis);
  // Azimuth as a compass heading in [0, 360).
  double heading();
  // The pot's output count for the current angle, without noise.
  int count(Axis axis);
  // Whether the motor is asked to turn and cannot (at a stop or jammed).
  bool stalled(Axis axis);
  // Whether the motor is turning now.
  bool moving(Axis axis);
  std::uint8_t latch() const { return latch_; }
  double output_trim(Axis axis) const { return At(axis).trim; }
  std::int64_t conversions() const { return conversions_; }

 private:
  struct AxisModel {
    AxisConfig config;
    double angle = 0;
    double trim = 1.0;
    int manual = 0;
    bool jammed = false;
  };

  AxisModel& At(Axis axis) { return axes_[static_cast<int>(axis)]; }
  const AxisModel& At(Axis axis) const { return axes_[static_cast<int>(axis)]; }
  // Direction the motor is driven in: -1, 0 or +1.
  int Drive(Axis axis) const;
  void Update();
  int Sample(Axis axis);
  int NextNoise();

  const Clock& clock_;
  std::int64_t last_us_;
  AxisModel axes_[2];
  double left_stop_heading_ = kDefaultLeftStopHeading;
  std::uint8_t latch_ = 0;
  std::uint8_t data_ = 0;
  int conversion_reads_ = 2;
  int reads_since_strobe_ = 0;
  bool adc_never_ready_ = false;
  bool noise_ = false;
  std::uint32_t noise_state_ = 1;
  std::int64_t conversions_ = 0;
};

}  // namespace zazo::sim

#endif  // ZAZO_SIM_ROTOR_MECHANICS_H_
