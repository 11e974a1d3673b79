/*
 * Sets up the simulated board from the options and makes the calling thread keep pace with its
 * serial line. Build connects the sinks to the serial ports before it creates the board on top of
 * them, and FinishWire later hands over a byte still in transit. A null wire clock means instant
 * UARTs, which leave nothing to wait for.
 */
#include "host/zazod/daemon/simulated_hardware.h"

#include <chrono>
#include <cstdio>
#include <thread>

namespace zazo::zazod {

Status SimulatedHardware::Build(const SimOptions& o, const Clock& clock, std::uint16_t base,
                                Logger& log) {
  const std::string* where[2] = {&o.port_a, &o.port_b};
  for (int i = 0; i < 2; ++i) {
    // Without a path the port gets no sink, and sinks[i] stays null.
    if (where[i]->empty()) continue;
    // A failure returns before the board is created, so `board` is still null then.
    if (Status s = FdSink::Open(*where[i], &sinks[i]); !s.ok()) return s;
    serial.SetSink(i, sinks[i].get());
    log.Line(Severity::kInfo, std::string("simulated Port ") + (i == 0 ? "A" : "B") +
                                  " writes to " + sinks[i]->description());
  }
  board = std::make_unique<sim::SimulatedBoard>(clock, &serial, base);
  log.Line(Severity::kInfo, clock_ != nullptr
                                ? "simulated UARTs take one character time of their line per byte"
                                : "simulated UARTs send each byte at once (--sim-instant-uart)");
  // Nothing runs on the board yet, so it can be set up without the gate.
  sim::RotorMechanics& rotor = board->rotor();
  sim::AxisConfig az = rotor.config(sim::Axis::kAzimuth);
  sim::AxisConfig el = rotor.config(sim::Axis::kElevation);
  rotor.SetSpeed(sim::Axis::kAzimuth, o.azimuth_speed);
  rotor.SetSpeed(sim::Axis::kElevation, o.elevation_speed);
  // Ties the pot's end readings to the angles of the two stops.
  rotor.SetPot(sim::Axis::kAzimuth, az.stop_low_deg, o.azimuth_pot_low, az.stop_high_deg,
               o.azimuth_pot_high);
  rotor.SetPot(sim::Axis::kElevation, el.stop_low_deg, o.elevation_pot_low, el.stop_high_deg,
               o.elevation_pot_high);
  return Status::Ok();
}

void SimulatedHardware::FinishWire() {
  if (clock_ == nullptr) return;
  const std::int64_t due = serial.next_delivery_micros();
  // A negative time means no delivery is pending.
  if (due < 0) return;
  const std::int64_t wait = due - clock_->NowMicros();
  // Due at 10500 with the clock at 10000 sleeps 500 us; a byte already overdue skips the sleep but
  // is still delivered below.
  if (wait > 0) std::this_thread::sleep_for(std::chrono::microseconds(wait));
  serial.DeliverDue();
}

std::string SimulatedHardware::Summary() const {
  char text[200];
  std::snprintf(text, sizeof text,
                "simulated UARTs at exit (%s): port_a_bytes=%d port_a_overruns=%d "
                "port_b_bytes=%d port_b_overruns=%d",
                clock_ != nullptr ? "wire-timed" : "instant", serial.delivered(0),
                serial.overruns(0), serial.delivered(1), serial.overruns(1));
  return text;
}

}  // namespace zazo::zazod
