#ifndef ZAZO_SIM_SERIAL_SIDE_H_
#define ZAZO_SIM_SERIAL_SIDE_H_

#include <cstdint>

namespace zazo::sim {

// The serial half of the simulated board, as the board's port decoder sees
// it: the register select written at PortBase + 1 (shared by both
// controllers) and the data ports of controller 0 (Port A, PortBase + 2) and
// controller 1 (Port B, PortBase + 3). Reads of PortBase + 1 are the A/D's
// and never reach this side.
class SerialSide {
 public:
  virtual ~SerialSide() = default;
  virtual void WriteRegisterSelect(std::uint8_t value) = 0;
  virtual std::uint8_t ReadData(int controller) = 0;
  virtual void WriteData(int controller, std::uint8_t value) = 0;
};

}  // namespace zazo::sim

#endif  // ZAZO_SIM_SERIAL_SIDE_H_
