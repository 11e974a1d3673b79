#ifndef ZAZO_TESTS_SUPPORT_SERIAL_BOARD_PORTS_H_
#define ZAZO_TESTS_SUPPORT_SERIAL_BOARD_PORTS_H_

#include <cstdint>

#include "platform/port_io.h"
#include "sim/serial_side.h"

namespace zazo::testing {

// The serial half of the board's port decoder, for tests that need only the
// serial side: PortBase + 1 writes reach the register select, PortBase + 2
// and + 3 reach controllers 0 and 1. Every other access is counted and goes
// nowhere (reads give 0), so a test can see that nothing strays.
class SerialBoardPorts : public PortIo {
 public:
  SerialBoardPorts(sim::SerialSide& serial, std::uint16_t base) : serial_(serial), base_(base) {}

  std::uint8_t ReadPort(std::uint16_t port) override {
    if (port == base_ + 2) return serial_.ReadData(0);
    if (port == base_ + 3) return serial_.ReadData(1);
    ++stray_;
    return 0;
  }
  void WritePort(std::uint16_t port, std::uint8_t value) override {
    if (port == base_ + 1) {
      serial_.WriteRegisterSelect(value);
    } else if (port == base_ + 2) {
      serial_.WriteData(0, value);
    } else if (port == base_ + 3) {
      serial_.WriteData(1, value);
    } else {
      ++stray_;
    }
  }

  int stray() const { return stray_; }

 private:
  sim::SerialSide& serial_;
  std::uint16_t base_;
  int stray_ = 0;
};

}  // namespace zazo::testing

#endif  // ZAZO_TESTS_SUPPORT_SERIAL_BOARD_PORTS_H_
