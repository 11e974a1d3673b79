/*
 * Splits the driver's port accesses between the rotor side and the optional serial side by their
 * offset from the base. Offset 1 goes to the rotor side on a read and to the serial side on a
 * write, so the two switches differ there.
 */
#include "sim/simulated_board.h"

namespace zazo::sim {

SimulatedBoard::SimulatedBoard(const Clock& clock, SerialSide* serial, std::uint16_t base)
    : rotor_(clock), serial_(serial), base_(base) {}

std::uint8_t SimulatedBoard::ReadPort(std::uint16_t port) {
  // Unsigned wrap keeps a base near 0xFFFF decoding four ports as well.
  switch (static_cast<std::uint16_t>(port - base_)) {
    case 0:
      return rotor_.ReadAdcStatus();
    case 1:
      return rotor_.ReadAdcData();
    case 2:
      // Without a serial side this port still counts as the board's own: it reads as empty but
      // adds nothing to the stray count.
      return serial_ != nullptr ? serial_->ReadData(0) : 0xFF;
    case 3:
      return serial_ != nullptr ? serial_->ReadData(1) : 0xFF;
    default:
      ++stray_;
      return 0xFF;
  }
}

void SimulatedBoard::WritePort(std::uint16_t port, std::uint8_t value) {
  switch (static_cast<std::uint16_t>(port - base_)) {
    case 0:
      rotor_.WriteLatch(value);
      return;
    case 1:
      if (serial_ != nullptr) serial_->WriteRegisterSelect(value);
      return;
    case 2:
      if (serial_ != nullptr) serial_->WriteData(0, value);
      return;
    case 3:
      if (serial_ != nullptr) serial_->WriteData(1, value);
      return;
    default:
      ++stray_;
      return;
  }
}

}  // namespace zazo::sim
