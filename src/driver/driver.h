#ifndef ZAZO_DRIVER_DRIVER_H_
#define ZAZO_DRIVER_DRIVER_H_

// Names in the driver library follow one rule:
// - record fields that mirror a settings key keep the key's spelling
//   (Calibration::AzimDegLf, SerialSettings::Baud, the macros of a
//   RadioDefinition such as FreqTX), so a field and its key are found
//   together;
// - everything else follows the Google style the code uses: types and
//   functions in PascalCase, fields and variables in snake_case, constants
//   as kName (kLatchElUp, kFreqFormatBcd4, kWmCommand);
// - SCREAMING names only for the public C header's macros (zazo/zazo.h:
//   ROTOR_SET_TARGET, STALL_AZIM, ...), the exported entry points
//   (DRIVERPROC, ZLMTICK, ...) and header guards.

#include <cstdint>

#include "driver/board_record.h"
#include "driver/radio_record.h"
#include "driver/rotor_record.h"
#include "driver/setup_record.h"
#include "platform/platform.h"

namespace zazo {

// Every global record of the driver, built from one set of platform
// services: one record per layer, each beside the rule by which it is
// shared with the tick. libzazo.so holds exactly one Driver, created by
// LIBRARYINIT; tests build as many as they like. The operations of each
// layer are free functions taking the narrowest record they need (the
// Driver where they work across layers). Nothing here allocates after
// construction.
struct Driver final : TimerCallback {
  explicit Driver(const Platform& services) : platform(services) {}
  Driver(const Driver&) = delete;
  Driver& operator=(const Driver&) = delete;

  // The rotor tick (ZLMTICK) for this instance; defined by the rotor layer
  // (rotor/control_loop.cc), which owns the tick.
  void OnTimer(std::uint16_t timer_id, std::uint16_t message, std::uint32_t user, std::uint32_t dw1,
               std::uint32_t dw2) override;

  Platform platform;           // the services; set once, before any call
  std::uint16_t instance = 0;  // module instance handle; host thread only
  BoardRecord board;
  RotorRecord rotor;
  RadioRecord radio;
  SetupRecord setup;  // host thread only
};

}  // namespace zazo

#endif  // ZAZO_DRIVER_DRIVER_H_
