#ifndef ZAZO_BOARD_SERIAL_PORT_H_
#define ZAZO_BOARD_SERIAL_PORT_H_

#include <cstdint>

#include "driver/serial_settings.h"

namespace zazo {

struct Driver;

// Values of the board's serial register select (PortBase + 1, written only).
// The select is shared by both controllers and picks the register a data-port
// access reaches.
inline constexpr std::uint8_t kSerialSelectData = 0;     // transmit / receive holding
inline constexpr std::uint8_t kSerialSelectMode = 1;     // mode registers 1 and 2, in turn
inline constexpr std::uint8_t kSerialSelectStatus = 2;   // status, read
inline constexpr std::uint8_t kSerialSelectCommand = 3;  // command register

// Status register bits the driver looks at.
inline constexpr std::uint8_t kSerialStatusTxReady = 0x01;
inline constexpr std::uint8_t kSerialStatusRxReady = 0x02;

// Command register values written while programming a controller.
inline constexpr std::uint8_t kSerialCommandOff = 0x00;   // transmitter, receiver off
inline constexpr std::uint8_t kSerialCommandTxOn = 0x11;  // transmitter on, reset errors

// Bounds of the busy polls: retries after the first status read. They are
// the least a wait makes; with a clock, a wait that reached its count also
// lasts kWaitCharacterTimes character times of the port's line.
inline constexpr int kSendPollRetries = 6000;
inline constexpr int kReceivePollRetries = 10000;
inline constexpr int kWaitCharacterTimes = 2;

// Mode register 1 for `settings`: asynchronous, clock x16, character length
// from DataBits, parity from Parity (1 none, 2 odd, 3 even), stop bits from
// StopCode. Values outside the lists give the bits of "none" / 5 bits /
// invalid stop length.
std::uint8_t SerialModeByte1(const SerialSettings& settings);

// Mode register 2 for `settings`: internal clocks and the rate code of Baud
// (0 for a rate the board does not offer).
std::uint8_t SerialModeByte2(const SerialSettings& settings);

// The time one character of the line that `settings` program takes on the
// wire, in whole microseconds rounded up: start bit, data bits, the parity
// bit when parity is on, stop bits (an invalid stop length counts as one), at
// the rate the controller runs (a Baud outside the table leaves rate code 0,
// which the controller runs at 50 baud). Integer arithmetic only.
std::uint32_t SerialCharacterMicros(const SerialSettings& settings);

// The data port of the controller a radio slot's port index names:
// 0 -> PortBase + 2 (Port A), 1 -> PortBase + 3 (Port B), anything else -> 0,
// meaning no controller.
std::uint16_t SerialDataPort(const Driver& d, std::int16_t port_index);

// Programs the controller at `data_port` from `settings` with nine port
// accesses (select command, command off, read, two mode registers, command
// transmitter on), and records its character time in d.board.serial_lines when
// the port is Port A's or Port B's. A data port of 0 names no controller:
// nothing happens.
void InitSerialController(Driver& d, std::uint16_t data_port, const SerialSettings& settings);

// Programs Port A from d.board.port_a, then Port B from d.board.port_b.
void InitSerialPorts(Driver& d);

// Sends one byte: waits until the transmitter is ready, or until it has made
// kSendPollRetries + 1 status reads and (with a clock in the platform)
// kWaitCharacterTimes character times of the port's programmed line have
// passed since the wait began; then writes the byte whether or not the
// transmitter came up. A port that matches neither programmed controller
// (PortBase changed since the radios were opened) is given the longer of the
// two lines' times. A data port of 0 names no controller: the byte is dropped
// and no port is touched.
//
// With a clock and a pause hint in the platform, the parts of the wait that
// can be foreseen are offered to the host as pauses: the rest of the
// character time of the byte written last to the port, and, once the count
// is spent, the rest of the time bound. The status reads before and after
// are as without the hint, so a transmitter that comes up early is still
// seen (and written) at once.
void SendSerialByte(Driver& d, std::uint16_t data_port, std::uint8_t value);

// Receives one byte: waits for a received byte as long as a send waits for
// the transmitter (kReceivePollRetries + 1 status reads, then the time
// bound), then reads the data register whether or not one came. Data port 0:
// no port is touched and the result is 0.
std::uint16_t ReceiveSerialByte(Driver& d, std::uint16_t data_port);

}  // namespace zazo

#endif  // ZAZO_BOARD_SERIAL_PORT_H_
