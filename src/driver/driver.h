#ifndef ZAZO_DRIVER_DRIVER_H_
#define ZAZO_DRIVER_DRIVER_H_

#include <cstdint>

#include "driver/calibration.h"
#include "driver/radio_definition.h"
#include "driver/radio_selection.h"
#include "driver/rotor_geometry.h"
#include "driver/rotor_state.h"
#include "driver/serial_settings.h"
#include "driver/setup_state.h"
#include "platform/platform.h"
#include "platform/relaxed.h"

namespace zazo {

// Every global record of the driver, built from one set of platform
// services. libzazo.so holds exactly one, created by LIBRARYINIT; tests build
// as many as they like. The operations of each subsystem are free functions
// taking the Driver they act on. Nothing here allocates after construction.
struct Driver final : TimerCallback {
  explicit Driver(const Platform& services) : platform(services) {}
  Driver(const Driver&) = delete;
  Driver& operator=(const Driver&) = delete;

  // The rotor tick (ZLMTICK) for this instance; defined by the rotor layer
  // (rotor/control_loop.cc), which owns the tick.
  void OnTimer(std::uint16_t timer_id, std::uint16_t message, std::uint32_t user, std::uint32_t dw1,
               std::uint32_t dw2) override;

  Platform platform;
  std::uint16_t instance = 0;                // module instance handle
  Relaxed<std::uint16_t> port_base = 0x3E0;  // PortBase
  Calibration calibration;
  RotorGeometry geometry;
  std::uint8_t control_latch = 0;  // ControlLatch: shadow of the write-only latch
  RotorState rotor;
  SerialSettings port_a;
  SerialSettings port_b;
  ProgrammedSerialLine serial_lines[2];  // Port A, Port B as programmed
  RadioDefinition radios[kRadioSlotCount];
  RadioSelection tx_selection;  // TxSelection
  RadioSelection rx_selection;  // RxSelection
  SetupState setup;
};

}  // namespace zazo

#endif  // ZAZO_DRIVER_DRIVER_H_
