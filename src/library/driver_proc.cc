/*
 * Loads the saved settings into a Driver, then answers the host's messages by switching the rotor,
 * the serial ports and the radio selections or by running the setup dialog. All state is in the
 * Driver passed in; nothing is kept here between calls.
 */
#include "library/driver_proc.h"

#include "board/serial_port.h"
#include "driver/driver.h"
#include "radio/radio_message.h"
#include "rotor/control_loop.h"
#include "settings/settings.h"
#include "setup/setup_dialog.h"
#include "zazo/zazo.h"

namespace zazo {

// The exported entry point publishes the Driver only after this returns, so no message or tick
// meets half-loaded settings.
std::int16_t LibraryInit(Driver& d, std::uint16_t instance) {
  d.instance = instance;
  d.board.port_base = ReadPortBase(*d.platform.profile);
  ReadCalibrationSettings(*d.platform.profile, d.rotor.calibration);
  LoadSerialSettings(d, 'A', d.board.port_a);
  LoadSerialSettings(d, 'B', d.board.port_b);
  LoadRadioSlots(d);
  return 1;
}

std::int32_t DriverProc(Driver& d, std::uint32_t driver_id, std::uint16_t driver_handle,
                        std::uint16_t message, std::intptr_t lparam1, std::intptr_t lparam2) {
  // One unsigned comparison sorts out 0 and 11..65535 alike.
  if (static_cast<std::uint16_t>(message - 1) > 9) {
    // Message 0 wraps to 65535 and 11 becomes 10, both above 9; 10 becomes 9 and reaches the
    // switch.
    if (d.platform.driver_host == nullptr) return 0;
    return d.platform.driver_host->DefDriverProc(driver_id, driver_handle, message, lparam1,
                                                 lparam2);
  }
  switch (message) {
    case DRV_ENABLE:
      EnableRotor(d);
      InitSerialPorts(d);
      ClearRadioSelections(d);
      return 1;
    case DRV_DISABLE:
      DisableRotor(d);
      return 1;
    case DRV_CONFIGURE: {
      const auto parent = static_cast<std::uint16_t>(static_cast<std::uintptr_t>(lparam1));
      const std::int16_t result = OpenSetupDialog(d, parent);
      return result;  // sign-extends: -1 becomes 0xFFFFFFFF
    }
    case DRV_INSTALL:
    case DRV_REMOVE:
      return DRVCNF_RESTART;
    default:  // DRV_LOAD, DRV_OPEN, DRV_CLOSE, DRV_FREE, DRV_QUERYCONFIGURE
      return 1;
  }
}

// The exported WEP withdraws and destroys the Driver after this returns.
std::int16_t Wep(Driver&, std::int16_t) { return 1; }

}  // namespace zazo
