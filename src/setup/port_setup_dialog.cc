#include "setup/port_setup_dialog.h"

#include "driver/driver.h"
#include "platform/dialog_service.h"
#include "settings/settings.h"
#include "setup/dialog_templates.h"

namespace zazo {

namespace {

// One group of radio buttons: which field it sets and the value of each
// button, in id order. Port B's buttons are Port A's plus kPortBOffset.
struct ButtonGroup {
  std::uint16_t first_id;  // Port A
  std::int16_t SerialSettings::*field;
  std::int16_t values[5];
  int count;
};

// In the order the dialog marks them when it opens.
constexpr ButtonGroup kGroups[] = {
    {kPortBaudFirst, &SerialSettings::Baud, {300, 1200, 2400, 4800, 9600}, 5},
    {kPortStopFirst, &SerialSettings::StopCode, {1, 2, 3}, 3},
    {kPortParityFirst, &SerialSettings::Parity, {1, 2, 3}, 3},
    {kPortDataFirst, &SerialSettings::DataBits, {5, 6, 7, 8}, 4},
};
static_assert(kGroups[0].values[0] == BaudTable[0] && kGroups[0].values[4] == BaudTable[4]);

// Marks the button of `group` that stands for the record's value; a value
// that no button stands for leaves the whole group clear (an id outside the
// range clears them all).
void MarkGroup(DialogService& dlg, std::uint16_t dialog, const ButtonGroup& group,
               std::uint16_t offset, const SerialSettings& settings) {
  const auto first = static_cast<std::uint16_t>(group.first_id + offset);
  const auto last = static_cast<std::uint16_t>(first + group.count - 1);
  std::uint16_t check = 0;
  for (int i = 0; i < group.count; ++i) {
    if (group.values[i] == settings.*group.field) check = static_cast<std::uint16_t>(first + i);
  }
  dlg.CheckRadioButton(dialog, first, last, check);
}

// A button press: its port's field takes the button's value, and the button
// becomes its group's marked one. Returns false for an id of no button.
bool PressButton(Driver& d, DialogService& dlg, std::uint16_t dialog, std::uint16_t id) {
  for (std::uint16_t offset : {std::uint16_t{0}, kPortBOffset}) {
    SerialSettings& settings = offset == 0 ? d.board.port_a : d.board.port_b;
    for (const ButtonGroup& group : kGroups) {
      const auto first = static_cast<std::uint16_t>(group.first_id + offset);
      if (id < first || id >= first + group.count) continue;
      settings.*group.field = group.values[id - first];
      dlg.CheckRadioButton(dialog, first, static_cast<std::uint16_t>(first + group.count - 1), id);
      return true;
    }
  }
  return false;
}

}  // namespace

std::int16_t PortSetupDlgProc(Driver& d, std::uint16_t dialog, std::uint16_t message,
                              std::uint16_t wparam, std::intptr_t) {
  if (d.platform.dialogs == nullptr) return 0;
  DialogService& dlg = *d.platform.dialogs;
  if (message == kWmInitDialog) {
    for (const ButtonGroup& group : kGroups) MarkGroup(dlg, dialog, group, 0, d.board.port_a);
    for (const ButtonGroup& group : kGroups) {
      MarkGroup(dlg, dialog, group, kPortBOffset, d.board.port_b);
    }
    return 1;
  }
  if (message != kWmCommand) return 0;
  if (wparam == kIdOk) {
    SaveSerialSettings(d, 'A', d.board.port_a);
    SaveSerialSettings(d, 'B', d.board.port_b);
    dlg.EndDialog(dialog, 1);
  } else if (wparam == kIdCancel) {
    dlg.EndDialog(dialog, 2);
  } else {
    PressButton(d, dlg, dialog, wparam);
  }
  return 1;
}

}  // namespace zazo
