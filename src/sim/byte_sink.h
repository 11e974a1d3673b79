#ifndef ZAZO_SIM_BYTE_SINK_H_
#define ZAZO_SIM_BYTE_SINK_H_

#include <cstdint>
#include <vector>

namespace zazo::sim {

enum class Parity : std::uint8_t { kNone, kOdd, kEven };
enum class StopBits : std::uint8_t { kInvalid, kOne, kOneAndHalf, kTwo };

// The line settings a byte was sent with, decoded from the controller's two
// mode registers (which are kept as well).
struct LineSettings {
  // Bits per second; 0 when the rate comes from an external clock. The
  // controller's 134.5 baud shows as 134.
  std::uint32_t baud = 0;
  int data_bits = 5;  // 5 to 8
  Parity parity = Parity::kNone;
  StopBits stop_bits = StopBits::kInvalid;
  bool asynchronous = false;  // mode register 1 bits 1-0 not 00
  std::uint8_t mode1 = 0;
  std::uint8_t mode2 = 0;
  bool operator==(const LineSettings&) const = default;
};

// Decodes a 2651's mode registers 1 and 2.
LineSettings DecodeLineSettings(std::uint8_t mode1, std::uint8_t mode2);

// One character's time on the wire in microseconds, rounded up: start bit,
// data bits, parity bit when parity is on, stop bits (an invalid stop length
// counts as one), at the line's rate. 0 for an external clock (no rate).
std::int64_t CharacterMicros(const LineSettings& line);

// Receives every byte a simulated controller transmits, with the line
// settings in force when it was sent. Called on the thread that writes the
// board's ports (the host thread); an implementation must not call back into
// the board.
class ByteSink {
 public:
  virtual ~ByteSink() = default;
  virtual void Transmit(int controller, std::uint8_t byte, const LineSettings& line) = 0;
};

// Keeps every byte in memory, for tests.
class MemorySink : public ByteSink {
 public:
  struct Entry {
    int controller;
    std::uint8_t byte;
    LineSettings line;
    bool operator==(const Entry&) const = default;
  };

  void Transmit(int controller, std::uint8_t byte, const LineSettings& line) override {
    entries.push_back({controller, byte, line});
  }

  // The bytes of one controller, in order.
  std::vector<std::uint8_t> BytesOf(int controller) const {
    std::vector<std::uint8_t> out;
    for (const Entry& e : entries) {
      if (e.controller == controller) out.push_back(e.byte);
    }
    return out;
  }

  std::vector<Entry> entries;
};

}  // namespace zazo::sim

#endif  // ZAZO_SIM_BYTE_SINK_H_
