#ifndef ZAZO_TESTS_SUPPORT_FAKE_ROTOR_BOARD_H_
#define ZAZO_TESTS_SUPPORT_FAKE_ROTOR_BOARD_H_

#include <cstdint>

#include "platform/port_io.h"
#include "support/virtual_clock.h"

namespace zazo::testing {

// The rotor ports of a board whose readings the test sets directly: the A/D
// is always ready and answers with the channel selected at the last strobe.
// Remembers the latch and whether every latch write came with `gate_depth`
// of `clock` (when given) held.
class FakeRotorBoard : public PortIo {
 public:
  explicit FakeRotorBoard(const VirtualClock* clock = nullptr, std::uint16_t base = 0x3E0)
      : clock_(clock), base_(base) {}

  std::uint8_t ReadPort(std::uint16_t port) override {
    if (port == base_) return 0x01;
    if (port == base_ + 1) return azimuth_selected_ ? azimuth : elevation;
    return 0xFF;
  }
  void WritePort(std::uint16_t port, std::uint8_t value) override {
    if (port != base_) return;
    if ((value & 0x30) != 0) azimuth_selected_ = (value & 0x40) != 0;
    latch = value;
    ++latch_writes;
    if (clock_ != nullptr && clock_->gate_depth() <= 0) ++unguarded_writes;
  }

  // Relay bits as the board last received them (bits 0-3 and 7).
  std::uint8_t relays() const { return latch & 0x8F; }

  std::uint8_t azimuth = 0;
  std::uint8_t elevation = 0;
  std::uint8_t latch = 0;
  int latch_writes = 0;
  int unguarded_writes = 0;

 private:
  const VirtualClock* clock_;
  std::uint16_t base_;
  bool azimuth_selected_ = false;
};

}  // namespace zazo::testing

#endif  // ZAZO_TESTS_SUPPORT_FAKE_ROTOR_BOARD_H_
