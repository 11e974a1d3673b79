#ifndef ZAZO_SIM_SIMULATED_BOARD_H_
#define ZAZO_SIM_SIMULATED_BOARD_H_

#include <cstdint>

#include "platform/clock.h"
#include "platform/port_io.h"
#include "sim/rotor_mechanics.h"
#include "sim/serial_side.h"

namespace zazo::sim {

// The simulated Zelmoor board as the driver sees it: four ports from `base`.
//
//   base + 0  write: output latch       read: A/D status
//   base + 1  write: serial select      read: A/D data
//   base + 2  Port A serial controller (read and write)
//   base + 3  Port B serial controller (read and write)
//
// The rotor side (latch, A/D, motors) is the RotorMechanics returned by
// rotor(); the serial accesses go to `serial` when one is given (reads give
// 0xFF without). Accesses outside the four ports read 0xFF and are ignored,
// like an empty bus.
//
// Threading: as RotorMechanics. The driver reaches the rotor ports only
// under its interrupt gate, so a host that takes the same gate around its own
// calls of rotor() needs nothing more. Serial accesses never touch the rotor
// side. Nothing allocates after construction.
class SimulatedBoard : public PortIo {
 public:
  static constexpr std::uint16_t kDefaultBase = 0x3E0;

  // `clock` and `serial` must outlive the board.
  explicit SimulatedBoard(const Clock& clock, SerialSide* serial = nullptr,
                          std::uint16_t base = kDefaultBase);

  std::uint8_t ReadPort(std::uint16_t port) override;
  void WritePort(std::uint16_t port, std::uint8_t value) override;

  std::uint16_t base() const { return base_; }
  RotorMechanics& rotor() { return rotor_; }
  std::int64_t stray_accesses() const { return stray_; }

 private:
  RotorMechanics rotor_;
  SerialSide* serial_;
  std::uint16_t base_;
  std::int64_t stray_ = 0;
};

}  // namespace zazo::sim

#endif  // ZAZO_SIM_SIMULATED_BOARD_H_
