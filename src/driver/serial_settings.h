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

}  // namespace zazo

#endif  // ZAZO_DRIVER_SERIAL_SETTINGS_H_
