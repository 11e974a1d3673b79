#ifndef ZAZO_BOARD_CONTROL_LATCH_H_
#define ZAZO_BOARD_CONTROL_LATCH_H_

#include <cstdint>

#include "driver/rotor_geometry.h"

namespace zazo {

struct Driver;

// The rotor side of the board: the write-only output latch at PortBase + 0,
// the A/D converter (status at PortBase + 0, data at PortBase + 1) and the
// four rotor relays the latch drives. Driver::control_latch is the shadow of
// the latch; it never holds the strobe bits.

// Offsets from PortBase.
inline constexpr std::uint16_t kLatchPort = 0;      // write: output latch
inline constexpr std::uint16_t kAdcStatusPort = 0;  // read: bit 0 = conversion complete
inline constexpr std::uint16_t kAdcDataPort = 1;    // read: result of the selected channel

// Latch bits.
inline constexpr std::uint8_t kLatchElUp = 0x01;        // elevation towards the Up point
inline constexpr std::uint8_t kLatchElDown = 0x02;      // elevation towards the Down point
inline constexpr std::uint8_t kLatchAzRight = 0x04;     // azimuth clockwise, towards Right
inline constexpr std::uint8_t kLatchAzLeft = 0x08;      // azimuth counter-clockwise, towards Left
inline constexpr std::uint8_t kLatchAdcStrobe = 0x30;   // A/D start; one latch write long
inline constexpr std::uint8_t kLatchAdcAzimuth = 0x40;  // A/D channel: 1 azimuth, 0 elevation
inline constexpr std::uint8_t kLatchAzActive = 0x80;    // set exactly while an azimuth relay is

inline constexpr std::uint8_t kAdcReady = 0x01;  // status bit of a finished conversion
// Status reads after the first one before a channel is given up on.
inline constexpr int kAdcPollRetries = 1000;

// The relays of one axis as the latch sees them.
struct AxisRelays {
  std::uint8_t first;       // relay looked at first when a start checks for a reversal
  std::uint8_t second;      // the opposite relay
  std::uint8_t with_relay;  // further bits set together with either relay
  std::uint8_t stop_clear;  // every bit the axis's stop clears
};
inline constexpr AxisRelays kAzimuthRelays = {
    kLatchAzLeft, kLatchAzRight, kLatchAzActive,
    kLatchAzLeft | kLatchAzRight | kLatchAzActive};  // stop keeps 0x73
inline constexpr AxisRelays kElevationRelays = {kLatchElUp, kLatchElDown, 0,
                                                kLatchElUp | kLatchElDown};  // stop keeps 0xFC

// Converts both A/D channels (elevation first, then azimuth) and returns the
// readings, zero-extended, azimuth first. Each channel's status is read at
// most 1 + kAdcPollRetries times; a channel that never completes is read
// anyway. No relay changes. Called by the tick, with the gate held.
RotorPosition ReadRotorAdc(Driver& d);

// Switch `relay` (kLatchAzRight or kLatchAzLeft) on, switching the opposite
// relay off in a separate latch write first. Does nothing when `relay` is
// already on.
void StartAzimuth(Driver& d, std::uint8_t relay);
// Switches both azimuth relays and kLatchAzActive off; always writes.
void StopAzimuth(Driver& d);
// Switch `relay` (kLatchElUp or kLatchElDown) on, as StartAzimuth does.
void StartElevation(Driver& d, std::uint8_t relay);
// Switches both elevation relays off; always writes.
void StopElevation(Driver& d);

// Whether `relay` is on, from the shadow. Call with the gate held when the
// answer must agree with the tick.
bool RelayOn(const Driver& d, std::uint8_t relay);

}  // namespace zazo

#endif  // ZAZO_BOARD_CONTROL_LATCH_H_
