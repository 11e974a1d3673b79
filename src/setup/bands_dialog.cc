#include "setup/bands_dialog.h"

#include "driver/driver.h"
#include "platform/dialog_service.h"
#include "setup/dialog_templates.h"

namespace zazo {

namespace {

// The BandMask bit of each check box, 3001 to 3008; the other eight bits of
// the mask have no box and pass through the dialog unchanged.
constexpr std::uint16_t kBoxBits[] = {
    0x0100,  // 3001 Transmit 144Mhz
    0x0200,  // 3002 Transmit 430Mhz
    0x0400,  // 3003 Transmit 1200Mhz
    0x0800,  // 3004 Transmit 2400Mhz
    0x0001,  // 3005 Receive 144Mhz
    0x0002,  // 3006 Receive 430Mhz
    0x0004,  // 3007 Receive 1200Mhz
    0x0008,  // 3008 Receive 2400Mhz
};
static_assert(sizeof kBoxBits / sizeof kBoxBits[0] == kBandsLastBox - kBandsFirstBox + 1);

void SetMark(DialogService& dlg, std::uint16_t dialog, std::uint16_t id, bool ticked) {
  dlg.SendDlgItemMessage(dialog, id, kBmSetCheck, ticked ? 1 : 0, 0);
}

}  // namespace

std::int16_t BandsDlgProc(Driver& d, std::uint16_t dialog, std::uint16_t message,
                          std::uint16_t wparam, std::intptr_t lparam) {
  if (d.platform.dialogs == nullptr) return 0;
  DialogService& dlg = *d.platform.dialogs;
  // The setup dialog only ever sets a slot index 0-3; anything else edits
  // no slot at all rather than memory beside the four.
  const std::uint16_t slot_index = d.setup.bands_dialog_slot;
  RadioDefinition* slot = slot_index < kRadioSlotCount ? &d.radio.slots[slot_index] : nullptr;
  if (message == kWmInitDialog) {
    if (slot != nullptr) dlg.SetWindowText(dialog, slot->name);
    d.setup.working_band_mask = slot != nullptr ? slot->bands : 0;
    for (std::uint16_t id = kBandsFirstBox; id <= kBandsLastBox; ++id) {
      SetMark(dlg, dialog, id, (d.setup.working_band_mask & kBoxBits[id - kBandsFirstBox]) != 0);
    }
    return 1;
  }
  if (message != kWmCommand) return 0;
  if (wparam == kIdOk) {
    if (slot != nullptr) slot->bands = d.setup.working_band_mask;
    dlg.EndDialog(dialog, 1);
  } else if (wparam == kIdCancel) {
    dlg.EndDialog(dialog, 2);
  } else if (wparam >= kBandsFirstBox && wparam <= kBandsLastBox &&
             CommandNotification(lparam) == kBnClicked) {
    const std::uint16_t bit = kBoxBits[wparam - kBandsFirstBox];
    d.setup.working_band_mask ^= bit;
    SetMark(dlg, dialog, wparam, (d.setup.working_band_mask & bit) != 0);
  }
  return 1;
}

}  // namespace zazo
