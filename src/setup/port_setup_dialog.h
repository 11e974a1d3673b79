#ifndef ZAZO_SETUP_PORT_SETUP_DIALOG_H_
#define ZAZO_SETUP_PORT_SETUP_DIALOG_H_

#include <cstdint>

namespace zazo {

struct Driver;

// The values of the Baud Rate buttons, in button order.
inline constexpr std::int16_t BaudTable[5] = {300, 1200, 2400, 4800, 9600};

// PORTSETUPDLGPROC: the tuner port setup dialog (2000). Edits the live Port A
// and Port B SerialSettings directly; OK saves both and ends with 1, Cancel
// ends with 2 and undoes nothing. Returns 1 for kWmInitDialog and every
// kWmCommand, 0 otherwise.
std::int16_t PortSetupDlgProc(Driver& d, std::uint16_t dialog, std::uint16_t message,
                              std::uint16_t wparam, std::intptr_t lparam);

}  // namespace zazo

#endif  // ZAZO_SETUP_PORT_SETUP_DIALOG_H_
