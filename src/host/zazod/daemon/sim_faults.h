#ifndef ZAZO_HOST_ZAZOD_DAEMON_SIM_FAULTS_H_
#define ZAZO_HOST_ZAZOD_DAEMON_SIM_FAULTS_H_

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/interrupt_gate.h"
#include "platform/port_io.h"
#include "sim/simulated_board.h"
#include "sim/simulated_serial.h"

namespace CLI {
class App;
}

namespace zazo {
class TimerThread;
}

namespace zazo::zazod {

// Hardware and platform faults that zazod can switch on for the simulated
// board, so that the failure handling can be watched from outside the
// daemon (tests, or a user trying what the driver does with a sick board).
struct SimFaultOptions {
  // Names from kSimFaultNames: "adc-never-ready", "uart-a-never-ready",
  // "uart-b-never-ready", "refuse-timers".
  std::vector<std::string> faults;
  // The azimuth jams once the antenna's heading reaches this many degrees.
  std::optional<double> jam_azimuth;

  bool any() const { return !faults.empty() || jam_azimuth.has_value(); }
  bool has(const std::string& name) const;
};

inline constexpr const char* kSimFaultNames[] = {"adc-never-ready", "uart-a-never-ready",
                                                 "uart-b-never-ready", "refuse-timers"};

// Adds --sim-fault (repeatable) and --sim-jam-azimuth to `app`, in `group`.
void AddSimFaultOptions(CLI::App& app, SimFaultOptions& options, const char* group);

// Between the driver and the simulated board: applies the faults and counts
// what the driver does to the board, so that the effect of a fault can be
// read in the daemon's log when it stops.
//
// The rotor ports (latch and A/D status at base + 0) are reached under the
// interrupt gate, from the timer thread and the host thread; the serial
// ports only from the host thread. The counters are atomics so the summary
// may be taken from the host thread at any time.
class SimFaults : public PortIo {
 public:
  // Applies the board and timer faults at once; `board`, `serial`, `timers`
  // and `gate` must outlive this object. Call before the driver is opened.
  SimFaults(const SimFaultOptions& options, sim::SimulatedBoard& board,
            sim::SimulatedSerial& serial, TimerThread& timers, InterruptGate& gate);

  std::uint8_t ReadPort(std::uint16_t port) override;
  void WritePort(std::uint16_t port, std::uint8_t value) override;

  // One line of key=value pairs: the faults, the latch now, relay
  // switch-ons, A/D conversions and status reads, per serial port the bytes
  // written, status reads and bytes lost, and whether the azimuth is jammed.
  // Takes the gate.
  std::string Summary();

 private:
  static constexpr std::uint8_t kRelayBits[4] = {0x01, 0x02, 0x04, 0x08};

  // Gate held: jams the azimuth when it has reached or passed the heading.
  void CheckJam();

  SimFaultOptions options_;
  sim::SimulatedBoard& board_;
  sim::SimulatedSerial& serial_;
  InterruptGate& gate_;
  std::uint16_t base_;
  double jam_angle_ = 0;  // the jam heading as the azimuth's angle from its left stop
  double last_angle_ = 0;
  bool jammed_ = false;
  std::uint8_t latch_ = 0;   // last latch byte written (gate held)
  std::uint8_t select_ = 0;  // last serial register select (host thread)
  std::atomic<std::int64_t> relay_on_[4] = {};
  std::atomic<std::int64_t> conversions_{0};
  std::atomic<std::int64_t> adc_status_reads_{0};
  std::atomic<std::int64_t> serial_bytes_[2] = {};
  std::atomic<std::int64_t> serial_status_reads_[2] = {};
};

}  // namespace zazo::zazod

#endif  // ZAZO_HOST_ZAZOD_DAEMON_SIM_FAULTS_H_
