#include "setup/setup_dialog.h"

#include "driver/driver.h"

namespace zazo {

// Placeholder bodies until the setup dialogs land.
std::int16_t OpenSetupDialog(Driver&, std::uint16_t) { return -1; }
std::int16_t ConfigDlgProc(Driver&, std::uint16_t, std::uint16_t, std::uint16_t, std::intptr_t) {
  return 0;
}

}  // namespace zazo
