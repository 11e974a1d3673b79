#ifndef ZAZO_HOST_ZAZOD_DAEMON_SIMULATED_HARDWARE_H_
#define ZAZO_HOST_ZAZOD_DAEMON_SIMULATED_HARDWARE_H_

#include <cstdint>
#include <memory>
#include <string>

#include "host/common/logger.h"
#include "host/zazod/daemon/byte_sinks.h"
#include "host/zazod/daemon/daemon_options.h"
#include "host/zazod/driver/driver_port.h"
#include "platform/clock.h"
#include "platform/status.h"
#include "sim/simulated_board.h"
#include "sim/simulated_serial.h"

namespace zazo::zazod {

// The simulated board zazod runs on with --board sim, and where its UARTs'
// bytes go (--sim-port-a, --sim-port-b). Built before the driver, destroyed
// after it.
class SimulatedHardware {
 public:
  // `wire_clock` times the UARTs' wire; null: instant UARTs.
  explicit SimulatedHardware(const Clock* wire_clock) : serial(wire_clock), clock_(wire_clock) {}

  // Opens the sinks the options name and builds the board at port `base`
  // on `clock`, with the options' motor speeds and pot ends. Logs where
  // each port's bytes go. Before any thread uses the board.
  Status Build(const SimOptions& o, const Clock& clock, std::uint16_t base, Logger& log);

  // The driver returns from a radio command while its last byte is still on
  // the wire; nothing touches the UART until the next command, so the byte
  // is handed to its sink here, once its stop bits have passed (at most one
  // character time: the driver thread waits that long, as the line does).
  // On the thread that makes the driver's calls.
  void FinishWire();

  // One line for the log at exit.
  std::string Summary() const;

  std::unique_ptr<FdSink> sinks[2];
  sim::SimulatedSerial serial;
  std::unique_ptr<sim::SimulatedBoard> board;  // after Build

 private:
  const Clock* clock_;
};

// The sessions' driver on the simulated board: a radio command returns once
// its last byte has left the wire (SimulatedHardware::FinishWire).
class WireTimedDriverPort : public DriverPort {
 public:
  WireTimedDriverPort(DriverPort& driver, SimulatedHardware& sim) : driver_(driver), sim_(sim) {}
  std::uint16_t RotorMessage(std::uint16_t message, std::intptr_t param1,
                             std::intptr_t param2) override {
    return driver_.RotorMessage(message, param1, param2);
  }
  std::int16_t RadioMessage(std::uint16_t message, std::intptr_t param1, std::intptr_t param2,
                            std::uint16_t band_request) override {
    const std::int16_t result = driver_.RadioMessage(message, param1, param2, band_request);
    sim_.FinishWire();
    return result;
  }
  std::int32_t DriverProc(std::uint16_t message, std::intptr_t lparam1,
                          std::intptr_t lparam2) override {
    return driver_.DriverProc(message, lparam1, lparam2);
  }

 private:
  DriverPort& driver_;
  SimulatedHardware& sim_;
};

}  // namespace zazo::zazod

#endif  // ZAZO_HOST_ZAZOD_DAEMON_SIMULATED_HARDWARE_H_
