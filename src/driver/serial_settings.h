#ifndef ZAZO_DRIVER_SERIAL_SETTINGS_H_
#define ZAZO_DRIVER_SERIAL_SETTINGS_H_

#include <cstdint>

namespace zazo {

// One serial port's line settings, as stored in "Port A" / "Port B".
struct SerialSettings {
  std::int16_t Baud = 4800;
  std::int16_t Parity = 1;    // 1 none, 2 odd, 3 even
  std::int16_t DataBits = 8;  // 5..8
  std::int16_t StopCode = 3;  // 1 one, 2 one and a half, 3 two
};

// A controller as it was last programmed: its data port and the time one
// character of its line takes, in microseconds (0: not programmed). The
// serial waits are bounded by it; settings changed in the dialogs reach the
// controller, and this record, only at the next enable. With a clock, also
// when the last byte was written to it (-1: none since programming), from
// which a send foresees how long the transmitter stays busy.
struct ProgrammedSerialLine {
  std::uint16_t data_port = 0;
  std::uint32_t character_micros = 0;
  std::int64_t last_write_micros = -1;
};

}  // namespace zazo

#endif  // ZAZO_DRIVER_SERIAL_SETTINGS_H_
