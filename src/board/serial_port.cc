#include "board/serial_port.h"

#include <cstddef>

#include "driver/driver.h"

namespace zazo {
namespace {

// Offsets from PortBase.
constexpr std::uint16_t kSelectOffset = 1;
constexpr std::uint16_t kPortADataOffset = 2;
constexpr std::uint16_t kPortBDataOffset = 3;

struct CodeBits {
  std::int16_t code;
  std::uint8_t bits;
};

// Mode register 1, bits 1-0: asynchronous operation with the x16 clock.
constexpr std::uint8_t kMode1Async16 = 0x02;

// Mode register 1, bits 3-2: character length.
constexpr CodeBits kDataBitsTable[] = {
    {5, 0x00},
    {6, 0x04},
    {7, 0x08},
    {8, 0x0C},
};

// Mode register 1, bits 5-4: bit 4 enables parity, bit 5 selects even.
// The dialogs offer parity and the file stores it, so the line runs with
// what the user chose; a code outside the list runs without parity, the
// controller's default.
constexpr CodeBits kParityTable[] = {
    {1, 0x00},  // none
    {2, 0x10},  // odd
    {3, 0x30},  // even
};

// Mode register 1, bits 7-6: stop bits.
constexpr CodeBits kStopCodeTable[] = {
    {1, 0x40},  // one
    {2, 0x80},  // one and a half
    {3, 0xC0},  // two
};

// Mode register 2, bits 5-4: internal transmit and receive clocks.
constexpr std::uint8_t kMode2InternalClocks = 0x30;

// Mode register 2, bits 3-0: the controller's rate codes for the rates the
// dialog offers.
constexpr CodeBits kBaudTable[] = {
    {300, 0x05}, {1200, 0x07}, {2400, 0x0A}, {4800, 0x0C}, {9600, 0x0E},
};

// The controller's internal rate generator, by mode register 2's rate code
// (bits 3-0); 134.5 baud is taken as 134.
constexpr std::uint32_t kControllerRates[16] = {
    50,   75,   110,  134,  150,  300,  600,  1200,  //
    1800, 2000, 2400, 3600, 4800, 7200, 9600, 19200,
};

// Mode register 1, bits 7-6, in half bits: invalid (counted as one), one,
// one and a half, two stop bits.
constexpr std::uint32_t kStopHalfBits[4] = {2, 2, 3, 4};

template <std::size_t N>
constexpr std::uint8_t Lookup(const CodeBits (&table)[N], std::int16_t code) {
  for (const CodeBits& row : table) {
    if (row.code == code) return row.bits;
  }
  return 0x00;
}

std::uint16_t SelectPort(const Driver& d) {
  return static_cast<std::uint16_t>(d.board.port_base.Get() + kSelectOffset);
}

// The programmed line of `data_port`, or null for a port that matches
// neither (PortBase moved since the radios were opened).
ProgrammedSerialLine* LineOf(Driver& d, std::uint16_t data_port) {
  for (ProgrammedSerialLine& line : d.board.serial_lines) {
    if (line.data_port == data_port && line.character_micros != 0) return &line;
  }
  return nullptr;
}

// The character time a wait on `data_port` is bounded by: its programmed
// line's, else the longer of the two (0 before any programming).
std::uint32_t CharacterMicrosOf(const Driver& d, std::uint16_t data_port) {
  std::uint32_t longest = 0;
  for (const ProgrammedSerialLine& line : d.board.serial_lines) {
    if (line.data_port == data_port && line.character_micros != 0) return line.character_micros;
    if (line.character_micros > longest) longest = line.character_micros;
  }
  return longest;
}

// The time side of a serial wait. Without a clock, or before the port was
// programmed, the wait is bounded by its count alone.
class WaitDeadline {
 public:
  WaitDeadline(const Driver& d, std::uint16_t data_port)
      : clock_(d.platform.clock),
        bound_(std::int64_t{kWaitCharacterTimes} * CharacterMicrosOf(d, data_port)),
        start_(clock_ != nullptr && bound_ != 0 ? clock_->NowMicros() : 0) {}
  bool Passed() const {
    return clock_ == nullptr || bound_ == 0 || clock_->NowMicros() - start_ >= bound_;
  }
  // What is left of the time bound, in microseconds (0 when passed or none).
  std::int64_t Left() const {
    if (clock_ == nullptr || bound_ == 0) return 0;
    const std::int64_t left = bound_ - (clock_->NowMicros() - start_);
    return left > 0 ? left : 0;
  }

 private:
  const Clock* clock_;
  std::int64_t bound_;
  std::int64_t start_;
};

// Hands the processor to the host for `micros`, when it takes the hint.
void PauseFor(const Driver& d, std::int64_t micros) {
  if (d.platform.pause == nullptr || micros <= 0) return;
  // A wait is bounded by a few character times of the slowest line (at 50
  // baud well under a second), so the cast keeps every value.
  d.platform.pause->Pause(static_cast<std::uint32_t>(micros));
}

// How long the byte last written to `line` keeps its transmitter busy from
// now: the rest of its character time (0 when it should have left, when
// nothing was written since programming, or without a clock).
std::int64_t BusyLeft(const Driver& d, const ProgrammedSerialLine* line) {
  if (line == nullptr || line->last_write_micros < 0 || d.platform.clock == nullptr) return 0;
  const std::int64_t left =
      line->last_write_micros + line->character_micros - d.platform.clock->NowMicros();
  return left > 0 ? left : 0;
}

}  // namespace

std::uint8_t SerialModeByte1(const SerialSettings& settings) {
  return static_cast<std::uint8_t>(kMode1Async16 | Lookup(kDataBitsTable, settings.DataBits) |
                                   Lookup(kParityTable, settings.Parity) |
                                   Lookup(kStopCodeTable, settings.StopCode));
}

std::uint8_t SerialModeByte2(const SerialSettings& settings) {
  return static_cast<std::uint8_t>(kMode2InternalClocks | Lookup(kBaudTable, settings.Baud));
}

std::uint32_t SerialCharacterMicros(const SerialSettings& settings) {
  const std::uint8_t mode1 = SerialModeByte1(settings);
  const std::uint8_t mode2 = SerialModeByte2(settings);
  const std::uint32_t data_bits = 5u + ((mode1 >> 2) & 0x03u);
  const std::uint32_t parity_bits = (mode1 & 0x10u) != 0 ? 1u : 0u;
  const std::uint32_t half_bits = 2u * (1u + data_bits + parity_bits) + kStopHalfBits[mode1 >> 6];
  const std::uint32_t half_bits_per_second = 2u * kControllerRates[mode2 & 0x0Fu];
  return (half_bits * 1'000'000u + half_bits_per_second - 1u) / half_bits_per_second;
}

std::uint16_t SerialDataPort(const Driver& d, std::int16_t port_index) {
  const std::uint16_t base = d.board.port_base.Get();
  switch (port_index) {
    case 0:
      return static_cast<std::uint16_t>(base + kPortADataOffset);
    case 1:
      return static_cast<std::uint16_t>(base + kPortBDataOffset);
    default:
      return 0;
  }
}

void InitSerialController(Driver& d, std::uint16_t data_port, const SerialSettings& settings) {
  // Port 0 is no controller (and, with a base address near the top of the
  // port space, what a data port wraps to); it is never written.
  if (data_port == 0) return;
  PortIo& io = *d.platform.ports;
  const std::uint16_t select = SelectPort(d);
  io.WritePort(select, kSerialSelectCommand);
  io.WritePort(data_port, kSerialCommandOff);
  // Reading the command register points the controller back at mode
  // register 1, so the two mode writes below land in 1 and then 2.
  static_cast<void>(io.ReadPort(data_port));
  io.WritePort(select, kSerialSelectMode);
  io.WritePort(data_port, SerialModeByte1(settings));
  io.WritePort(select, kSerialSelectMode);
  io.WritePort(data_port, SerialModeByte2(settings));
  io.WritePort(select, kSerialSelectCommand);
  io.WritePort(data_port, kSerialCommandTxOn);
  const std::uint16_t base = d.board.port_base.Get();
  const int slot = data_port == static_cast<std::uint16_t>(base + kPortADataOffset)   ? 0
                   : data_port == static_cast<std::uint16_t>(base + kPortBDataOffset) ? 1
                                                                                      : -1;
  if (slot >= 0) d.board.serial_lines[slot] = {data_port, SerialCharacterMicros(settings)};
}

void InitSerialPorts(Driver& d) {
  const std::uint16_t base = d.board.port_base.Get();
  InitSerialController(d, static_cast<std::uint16_t>(base + kPortADataOffset), d.board.port_a);
  InitSerialController(d, static_cast<std::uint16_t>(base + kPortBDataOffset), d.board.port_b);
}

void SendSerialByte(Driver& d, std::uint16_t data_port, std::uint8_t value) {
  // Bytes for a radio without a controller (port index other than 0 or 1,
  // or selections not yet set by an open) go nowhere.
  if (data_port == 0) return;
  PortIo& io = *d.platform.ports;
  const std::uint16_t select = SelectPort(d);
  const WaitDeadline deadline(d, data_port);
  ProgrammedSerialLine* line = LineOf(d, data_port);
  io.WritePort(select, kSerialSelectStatus);
  // A transmitter that never comes up costs a bounded wait; the byte is
  // written anyway so the caller's sequence keeps its length. The count
  // alone is shorter than a character on a fast bus, and a byte written
  // while the one before is still on the wire would overwrite it: the wait
  // also lasts two character times.
  //
  // Most of a wait is foreseeable: the byte written last leaves one
  // character time after it was written, and the count's end leaves only
  // the time bound. Those stretches are offered to the host as pauses
  // (which end early enough for the poll to catch the transmitter as it
  // comes up); the status is polled as before around them.
  for (int retries = 0;;) {
    if ((io.ReadPort(data_port) & kSerialStatusTxReady) != 0) break;
    if (retries == 0) PauseFor(d, BusyLeft(d, line));
    if (retries < kSendPollRetries) {
      ++retries;
    } else if (deadline.Passed()) {
      break;
    } else {
      PauseFor(d, deadline.Left());
    }
  }
  io.WritePort(select, kSerialSelectData);
  io.WritePort(data_port, value);
  if (line != nullptr && d.platform.clock != nullptr) {
    line->last_write_micros = d.platform.clock->NowMicros();
  }
}

std::uint16_t ReceiveSerialByte(Driver& d, std::uint16_t data_port) {
  if (data_port == 0) return 0;
  PortIo& io = *d.platform.ports;
  const std::uint16_t select = SelectPort(d);
  const WaitDeadline deadline(d, data_port);
  for (int retries = 0;;) {
    io.WritePort(select, kSerialSelectStatus);
    if ((io.ReadPort(data_port) & kSerialStatusRxReady) != 0) break;
    if (retries < kReceivePollRetries) {
      ++retries;
    } else if (deadline.Passed()) {
      break;
    }
  }
  io.WritePort(select, kSerialSelectData);
  return io.ReadPort(data_port);
}

}  // namespace zazo
