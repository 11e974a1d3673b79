#include "setup/port_setup_dialog.h"

#include "driver/driver.h"
#include "platform/dialog_service.h"
#include "settings/settings.h"
#include "setup/dialog_templates.h"

namespace zazo {

namespace {

// One group of radio buttons: which field it sets and the value of each
// button, in id order. Port B's buttons are Port A's plus PORT_B_OFFSET.
struct ButtonGroup {
  std::uint16_t first_id;  // Port A
  std::int16_t SerialSettings::*field;
  std::int16_t values[5];
  int count;
};

// In the order the dialog marks them when it opens.
constexpr ButtonGroup kGroups[] = {
    {PORT_BAUD_FIRST, &SerialSettings::Baud, {300, 1200, 2400, 4800, 9600}, 5},
    {PORT_STOP_FIRST, &SerialSettings::StopCode, {1, 2, 3}, 3},
    {PORT_PARITY_FIRST, &SerialSettings::Parity, {1, 2, 3}, 3},
    {PORT_DATA_FIRST, &SerialSettings::DataBits, {5, 6, 7, 8}, 4},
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
  for (std::uint16_t offset : {std::uint16_t{0}, PORT_B_OFFSET}) {
    SerialSettings& settings = offset == 0 ? d.port_a : d.port_b;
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
  if (message == WM_INITDIALOG) {
    for (const ButtonGroup& group : kGroups) MarkGroup(dlg, dialog, group, 0, d.port_a);
    for (const ButtonGroup& group : kGroups) {
      MarkGroup(dlg, dialog, group, PORT_B_OFFSET, d.port_b);
    }
    return 1;
  }
  if (message != WM_COMMAND) return 0;
  if (wparam == IDOK) {
    SaveSerialSettings(d, 'A', d.port_a);
    SaveSerialSettings(d, 'B', d.port_b);
    dlg.EndDialog(dialog, 1);
  } else if (wparam == IDCANCEL) {
    dlg.EndDialog(dialog, 2);
  } else {
    PressButton(d, dlg, dialog, wparam);
  }
  return 1;
}

}  // namespace zazo
