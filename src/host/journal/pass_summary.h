#ifndef ZAZO_HOST_JOURNAL_PASS_SUMMARY_H_
#define ZAZO_HOST_JOURNAL_PASS_SUMMARY_H_

#include <cstdint>
#include <optional>
#include <vector>

namespace zazo::journal {

// The rotor relays as the latch drives them, one bit each.
inline constexpr std::uint8_t kRelayAzRight = 0x01;
inline constexpr std::uint8_t kRelayAzLeft = 0x02;
inline constexpr std::uint8_t kRelayElUp = 0x04;
inline constexpr std::uint8_t kRelayElDown = 0x08;

// One axis turning one way: the four motor directions, in the order every
// per-direction figure of the journal lists them.
enum class Motion { kAzRight = 0, kAzLeft = 1, kElUp = 2, kElDown = 3 };
inline constexpr int kMotions = 4;
inline constexpr const char* kMotionNames[kMotions] = {"azimuth_right", "azimuth_left",
                                                       "elevation_up", "elevation_down"};
inline constexpr std::uint8_t kMotionRelay[kMotions] = {kRelayAzRight, kRelayAzLeft, kRelayElUp,
                                                        kRelayElDown};

// The rotor at one tick of a pass: where it was told to point, where it
// pointed (whole degrees, as the driver reports them), which relays were on
// and the driver's status word (STALL_AZIM, STALL_ELEV).
struct PassSample {
  std::int64_t t_ms = 0;  // since the pass started
  bool has_target = false;
  std::int16_t target_az = 0;
  std::int16_t target_el = 0;
  std::int16_t az = 0;
  std::int16_t el = 0;
  std::uint8_t relays = 0;  // kRelay... bits
  std::uint16_t status = 0;
};

// What a pass comes to. Errors are the angle between the commanded and the
// measured direction (a great circle on the sky), in degrees, over the
// samples that had a target.
struct PassSummary {
  double duration_s = 0;
  int samples = 0;
  std::optional<double> error_mean_deg;
  std::optional<double> error_p95_deg;  // nearest rank
  std::optional<double> error_max_deg;
  double error_over_s = 0;  // time with the error above the threshold
  double travel_az_deg = 0;
  double travel_el_deg = 0;
  int stalls = 0;  // stall bits that came up during the pass
  // Degrees per second of each Motion, measured where its relay was on
  // across a whole sample interval and the axis did not stall; none when
  // the motor ran less than kLeastSpeedSeconds.
  std::optional<double> speed_deg_s[kMotions];
};

// Least run time of a motor for its speed to be worth keeping.
inline constexpr double kLeastSpeedSeconds = 2.0;

// The angle in degrees between the directions (az1, el1) and (az2, el2).
double PointingErrorDeg(double az1, double el1, double az2, double el2);

// Azimuth movement from a to b the short way round, in degrees (-180, 180].
double AzimuthStep(double from, double to);

// Each sample stands for the time until the next one: its error counts for
// that long above the threshold, and a motor whose relay is on at both ends
// of it ran for that long. `samples` are in time order; `duration_s` is the
// pass's own length (start to end).
PassSummary SummarizePass(const std::vector<PassSample>& samples, double duration_s,
                          double error_threshold_deg);

}  // namespace zazo::journal

#endif  // ZAZO_HOST_JOURNAL_PASS_SUMMARY_H_
