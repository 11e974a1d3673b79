#ifndef ZAZO_SETUP_BANDS_DIALOG_H_
#define ZAZO_SETUP_BANDS_DIALOG_H_

#include <cstdint>

namespace zazo {

struct Driver;

// BANDSDLGPROC: the radio bands dialog (3000) for slot BandsDialogSlot.
// Edits WorkingBandMask, a copy of the slot's Bands; OK stores it into the
// slot (memory only) and ends with 1, Cancel ends with 2. Returns 1 for
// kWmInitDialog and every kWmCommand, 0 otherwise.
std::int16_t BandsDlgProc(Driver& d, std::uint16_t dialog, std::uint16_t message,
                          std::uint16_t wparam, std::intptr_t lparam);

}  // namespace zazo

#endif  // ZAZO_SETUP_BANDS_DIALOG_H_
