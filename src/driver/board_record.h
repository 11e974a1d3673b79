#ifndef ZAZO_DRIVER_BOARD_RECORD_H_
#define ZAZO_DRIVER_BOARD_RECORD_H_

#include <cstdint>

#include "driver/serial_settings.h"
#include "platform/relaxed.h"

namespace zazo {

// The board layer's record: where the card sits, the shadow of its
// write-only latch and the line settings of its two serial controllers.
struct BoardRecord {
  // PortBase. Relaxed: the setup dialog changes it on the host thread while
  // the tick reads it without the gate.
  Relaxed<std::uint16_t> port_base = 0x3E0;
  // ControlLatch, the shadow of the latch; never holds the strobe bits.
  // Gate: the tick and the host side change it only with the gate held.
  std::uint8_t control_latch = 0;
  SerialSettings port_a;                 // Host thread only: the tick never touches a serial port.
  SerialSettings port_b;                 // Host thread only.
  ProgrammedSerialLine serial_lines[2];  // Port A, Port B as programmed; host thread only.
};

}  // namespace zazo

#endif  // ZAZO_DRIVER_BOARD_RECORD_H_
