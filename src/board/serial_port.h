#ifndef ZAZO_BOARD_SERIAL_PORT_H_
#define ZAZO_BOARD_SERIAL_PORT_H_

#include <cstdint>

#include "board/serial_settings.h"

namespace zazo {

struct Driver;

std::uint16_t SerialDataPort(const Driver& d, std::int16_t port_index);
void InitSerialController(Driver& d, std::uint16_t data_port, const SerialSettings& settings);
void InitSerialPorts(Driver& d);
void SendSerialByte(Driver& d, std::uint16_t data_port, std::uint8_t value);
std::uint16_t ReceiveSerialByte(Driver& d, std::uint16_t data_port);

}  // namespace zazo

#endif  // ZAZO_BOARD_SERIAL_PORT_H_
