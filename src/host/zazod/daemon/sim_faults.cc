/*
 * Watches the port traffic on its way to the simulated board, noting what each access means before
 * passing it on unchanged. The constructor sets the lasting faults once, on the board, the serial
 * ports and the timers, while the azimuth jam is tested on each access to the latch port. An
 * access gets its meaning from earlier ones: the last latch byte shows which bits are newly
 * switched on, and the last select byte shows whether a serial access is data or status. Summary
 * gathers the counters into one log line.
 */
#include "host/zazod/daemon/sim_faults.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "host/linux/timer_thread.h"

namespace zazo::zazod {
namespace {

constexpr std::uint16_t kLatchPort = 0;   // write: latch; read: A/D status
constexpr std::uint16_t kSelectPort = 1;  // write: serial register select
constexpr std::uint8_t kStrobe = 0x30;
constexpr std::uint8_t kSelectData = 0;
constexpr std::uint8_t kSelectStatus = 2;

}  // namespace

// An exact text match: a misspelt name reads as a fault that is off, so the literals used below
// must match kSimFaultNames.
bool SimFaultOptions::has(const std::string& name) const {
  return std::find(faults.begin(), faults.end(), name) != faults.end();
}

void AddSimFaultOptions(CLI::App& app, SimFaultOptions& options, const char* group) {
  app.add_option("--sim-fault", options.faults,
                 "switch a fault of the simulated board or platform on (repeatable): "
                 "adc-never-ready (the A/D never reports a finished conversion), "
                 "uart-a-never-ready / uart-b-never-ready (that transmitter never becomes "
                 "ready; bytes written anyway are lost), refuse-timers (the platform creates "
                 "no timer). At exit zazod logs what the driver did to the board")
      ->check(CLI::IsMember(
          std::vector<std::string>(std::begin(kSimFaultNames), std::end(kSimFaultNames))))
      ->group(group);
  app.add_option("--sim-jam-azimuth", options.jam_azimuth,
                 "jam the azimuth once the antenna's heading reaches this many degrees")
      ->check(CLI::Range(0.0, 360.0))
      ->group(group);
}

SimFaults::SimFaults(const SimFaultOptions& options, sim::SimulatedBoard& board,
                     sim::SimulatedSerial& serial, TimerThread& timers, InterruptGate& gate)
    : options_(options), board_(board), serial_(serial), gate_(gate), base_(board.base()) {
  sim::RotorMechanics& rotor = board_.rotor();
  rotor.SetAdcNeverReady(options_.has("adc-never-ready"));
  serial_.SetTransmitterNeverReady(0, options_.has("uart-a-never-ready"));
  serial_.SetTransmitterNeverReady(1, options_.has("uart-b-never-ready"));
  timers.set_refuse_timers(options_.has("refuse-timers"));
  if (options_.jam_azimuth) {
    // heading = left stop heading + angle (mod 360); the angle runs from the
    // left stop over the azimuth's whole travel.
    const sim::AxisConfig az = rotor.config(sim::Axis::kAzimuth);
    // fmod keeps the sign of its first operand, so the result may fall below the low stop and
    // needs a full turn added. Were the left stop at heading 180 and the low stop at 0, a jam at
    // 90 would give -90, then 270.
    double angle = std::fmod(*options_.jam_azimuth - sim::kDefaultLeftStopHeading, 360.0);
    if (angle < az.stop_low_deg) angle += 360.0;
    // A heading beyond the high stop is moved to that stop, an angle the rotor can reach.
    jam_angle_ = std::clamp(angle, az.stop_low_deg, az.stop_high_deg);
    // Starts from the real position: with 0 left here, a rotor at 200 and a jam at 100 would look
    // like a crossing on the first check.
    last_angle_ = rotor.angle(sim::Axis::kAzimuth);
  }
}

// The product of the two distances is zero or negative when the azimuth touched the jam angle or
// changed sides, whichever way it turns. With the jam at 100, going from 98 to 103 gives -2 * 3 =
// -6 and jams. It happens once; jammed_ then ends later checks early.
void SimFaults::CheckJam() {
  if (!options_.jam_azimuth || jammed_) return;
  sim::RotorMechanics& rotor = board_.rotor();
  const double now = rotor.angle(sim::Axis::kAzimuth);
  // Reached, or passed between two accesses: the rotor sticks at the jam
  // heading itself, not wherever the last tick found it.
  if ((last_angle_ - jam_angle_) * (now - jam_angle_) <= 0) {
    rotor.SetAngle(sim::Axis::kAzimuth, jam_angle_);
    rotor.Jam(sim::Axis::kAzimuth, true);
    jammed_ = true;
  }
  last_angle_ = now;
}

std::uint8_t SimFaults::ReadPort(std::uint16_t port) {
  // Unsigned arithmetic wraps for a port below the base (base - 1 gives 0xFFFF), so such an access
  // matches no case and is forwarded uncounted.
  const std::uint16_t offset = static_cast<std::uint16_t>(port - base_);
  if (offset == kLatchPort) {
    // Before the board is read, so that it answers with the rotor already held at the jam.
    CheckJam();
    adc_status_reads_.fetch_add(1, std::memory_order_relaxed);
  } else if ((offset == 2 || offset == 3) && select_ == kSelectStatus) {
    serial_status_reads_[offset - 2].fetch_add(1, std::memory_order_relaxed);
  }
  return board_.ReadPort(port);
}

void SimFaults::WritePort(std::uint16_t port, std::uint8_t value) {
  const std::uint16_t offset = static_cast<std::uint16_t>(port - base_);
  if (offset == kLatchPort) {
    CheckJam();
    // Counts switch-ons, not writes: 0x05 after 0x01 adds one to relay_on_[2] only, as bit 0x01
    // was already set.
    for (int i = 0; i < 4; ++i) {
      if ((value & kRelayBits[i]) != 0 && (latch_ & kRelayBits[i]) == 0) {
        relay_on_[i].fetch_add(1, std::memory_order_relaxed);
      }
    }
    // The two strobe bits count as one: 0x30 after 0x10 is no new conversion, since the strobe was
    // not clear before.
    if ((value & kStrobe) != 0 && (latch_ & kStrobe) == 0) {
      conversions_.fetch_add(1, std::memory_order_relaxed);
    }
    // Must follow both comparisons, which need the previous byte.
    latch_ = value;
  } else if (offset == kSelectPort) {
    select_ = value;
  } else if ((offset == 2 || offset == 3) && select_ == kSelectData) {
    // Counts bytes the driver wrote, whether or not the transmitter was ready for them.
    serial_bytes_[offset - 2].fetch_add(1, std::memory_order_relaxed);
  }
  board_.WritePort(port, value);
}

std::string SimFaults::Summary() {
  // The counters could be read without the gate, but latch_ and jammed_ are plain fields that
  // change under it.
  GateLock lock(gate_);
  std::string faults;
  for (const std::string& f : options_.faults) faults += (faults.empty() ? "" : ",") + f;
  char text[512];
  auto n = [](const std::atomic<std::int64_t>& v) {
    return static_cast<long long>(v.load(std::memory_order_relaxed));
  };
  // The latch is shown without its strobe bits, so 0x35 is logged as 0x05, the relays alone.
  std::snprintf(text, sizeof text,
                "simulated board at exit: faults=%s latch=0x%02X el_up_on=%lld el_down_on=%lld "
                "az_right_on=%lld az_left_on=%lld adc_conversions=%lld adc_status_reads=%lld "
                "port_a_bytes=%lld port_a_status_reads=%lld port_a_lost=%d "
                "port_b_bytes=%lld port_b_status_reads=%lld port_b_lost=%d port_a_overruns=%d "
                "port_b_overruns=%d azimuth_jammed=%d "
                "azimuth_heading=%.1f",
                faults.empty() ? "none" : faults.c_str(), static_cast<unsigned>(latch_ & ~kStrobe),
                n(relay_on_[0]), n(relay_on_[1]), n(relay_on_[2]), n(relay_on_[3]), n(conversions_),
                n(adc_status_reads_), n(serial_bytes_[0]), n(serial_status_reads_[0]),
                serial_.line_errors(0), n(serial_bytes_[1]), n(serial_status_reads_[1]),
                serial_.line_errors(1), serial_.overruns(0), serial_.overruns(1), jammed_ ? 1 : 0,
                board_.rotor().heading());
  return text;
}

}  // namespace zazo::zazod
