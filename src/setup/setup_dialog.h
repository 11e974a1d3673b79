#ifndef ZAZO_SETUP_SETUP_DIALOG_H_
#define ZAZO_SETUP_SETUP_DIALOG_H_

#include <cstdint>

namespace zazo {

struct Driver;

// The text the setup dialog shows when "bwcc.dll" cannot be loaded.
inline constexpr const char* kNoCustomControlsText = "Cannot Load Borland Custom Controls DLL.";

// Loads the custom-control library, runs the setup dialog (1000) modally
// owned by `parent_window`, releases the library and returns the dialog's end
// code: 2 (DRVCNF_RESTART) after OK, 0 (DRVCNF_CANCEL) after Cancel, -1 when
// the dialog cannot be created. Host thread; returns when the user closes it.
std::int16_t OpenSetupDialog(Driver& d, std::uint16_t parent_window);

// CONFIGDLGPROC for one driver instance: 1 for kWmInitDialog, every
// kWmCommand and kWmTimer, 0 for anything else.
std::int16_t ConfigDlgProc(Driver& d, std::uint16_t dialog, std::uint16_t message,
                           std::uint16_t wparam, std::intptr_t lparam);

}  // namespace zazo

#endif  // ZAZO_SETUP_SETUP_DIALOG_H_
