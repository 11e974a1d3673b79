#ifndef ZAZO_SETUP_SETUP_DIALOG_H_
#define ZAZO_SETUP_SETUP_DIALOG_H_

#include <cstdint>

namespace zazo {

struct Driver;

// Runs the setup dialog modally; 2 after OK, 0 after Cancel, -1 when the
// dialog cannot be created.
std::int16_t OpenSetupDialog(Driver& d, std::uint16_t parent_window);

// CONFIGDLGPROC for one driver instance.
std::int16_t ConfigDlgProc(Driver& d, std::uint16_t dialog, std::uint16_t message,
                           std::uint16_t wparam, std::intptr_t lparam);

}  // namespace zazo

#endif  // ZAZO_SETUP_SETUP_DIALOG_H_
