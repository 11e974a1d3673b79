#include "board/serial_port.h"

#include "driver/driver.h"

namespace zazo {

// Placeholder bodies until the serial controllers land.
std::uint16_t SerialDataPort(const Driver&, std::int16_t) { return 0; }
void InitSerialController(Driver&, std::uint16_t, const SerialSettings&) {}
void InitSerialPorts(Driver&) {}
void SendSerialByte(Driver&, std::uint16_t, std::uint8_t) {}
std::uint16_t ReceiveSerialByte(Driver&, std::uint16_t) { return 0; }

}  // namespace zazo
