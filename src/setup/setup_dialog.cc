#include "setup/setup_dialog.h"

#include <cstdio>
#include <cstring>

#include "driver/driver.h"
#include "platform/dialog_service.h"
#include "rotor/control_loop.h"
#include "settings/settings.h"
#include "setup/bands_dialog.h"
#include "setup/calibration_wizard.h"
#include "setup/dialog_procedure.h"
#include "setup/dialog_templates.h"
#include "setup/port_setup_dialog.h"

namespace zazo {

namespace {

constexpr int kTypeNameSize = 40;     // type entries: at most 39 characters
constexpr int kAddressTextSize = 20;  // the address field: at most 19 characters
constexpr std::uint16_t kDisplayTimer = 1;
constexpr std::uint16_t kDisplayPeriodMs = 1000;
constexpr const char* kPortNames[] = {"Port A", "Port B"};

// The custom-control library for as long as the setup dialog runs.
class CustomControls {
 public:
  explicit CustomControls(DialogService& dialogs)
      : dialogs_(dialogs), module_(dialogs.LoadLibrary("bwcc.dll")) {}
  ~CustomControls() {
    if (loaded()) dialogs_.FreeLibrary(module_);
  }
  CustomControls(const CustomControls&) = delete;
  CustomControls& operator=(const CustomControls&) = delete;

  // Results below 32 are the platform's failure codes, not modules.
  bool loaded() const { return module_ >= 32; }
  std::uint16_t module() const { return loaded() ? module_ : 0; }

 private:
  DialogService& dialogs_;
  std::uint16_t module_;
};

std::intptr_t TextParam(const char* text) { return reinterpret_cast<std::intptr_t>(text); }

// The control of `slot` (0-3) in a family numbered from `first`.
std::uint16_t SlotControl(std::uint16_t first, int slot) {
  return static_cast<std::uint16_t>(first + slot);
}

void InitSetupDialog(Driver& d, DialogService& dlg, std::uint16_t dialog) {
  char text[kTypeNameSize];
  std::snprintf(text, sizeof text, "%03X", static_cast<unsigned>(d.board.port_base.Get()));
  dlg.SetDlgItemText(dialog, kSetupPortAddress, text);
  dlg.SetDlgItemInt(dialog, kSetupAzimSkew, d.rotor.calibration.AzimSkew);
  dlg.SetDlgItemInt(dialog, kSetupElevSkew, d.rotor.calibration.ElevSkew);

  // The radio types are read afresh at every opening; the file may have been
  // edited since the library started.
  const auto count = static_cast<std::int16_t>(
      d.platform.profile->GetInt(kRadiosSection, "NumberOfRadios", 0, kSettingsFile));
  for (int i = 1; i <= count; ++i) {
    char key[16];
    std::snprintf(key, sizeof key, "Type%d", i);
    d.platform.profile->GetString(kRadiosSection, key, "Error", text, kTypeNameSize, kSettingsFile);
    for (int slot = 0; slot < kRadioSlotCount; ++slot) {
      dlg.SendDlgItemMessage(dialog, SlotControl(kSetupTypeList, slot), kCbAddString, 0,
                             TextParam(text));
    }
  }
  for (int slot = 0; slot < kRadioSlotCount; ++slot) {
    for (const char* port : kPortNames) {
      dlg.SendDlgItemMessage(dialog, SlotControl(kSetupPortList, slot), kCbAddString, 0,
                             TextParam(port));
    }
  }
  for (int slot = 0; slot < kRadioSlotCount; ++slot) {
    // Start index 0: the search begins at the second entry and wraps to the
    // first, which is how the original dialog manager answered this request.
    dlg.SendDlgItemMessage(dialog, SlotControl(kSetupTypeList, slot), kCbSelectString, 0,
                           TextParam(d.radio.slots[slot].name));
    dlg.SendDlgItemMessage(dialog, SlotControl(kSetupPortList, slot), kCbSetCurSel,
                           static_cast<std::uint16_t>(d.radio.slots[slot].port_index), 0);
  }
  dlg.SetTimer(dialog, kDisplayTimer, kDisplayPeriodMs);
}

void ShowPosition(Driver& d, DialogService& dlg, std::uint16_t dialog) {
  std::int16_t azimuth = 0;
  std::int16_t elevation = 0;
  GetRotorPosition(d, 0, &azimuth, &elevation);
  char text[16];
  std::snprintf(text, sizeof text, "%d\xB0", azimuth);
  dlg.SetDlgItemText(dialog, kSetupAzimReadout, text);
  std::snprintf(text, sizeof text, "%d\xB0", elevation);
  dlg.SetDlgItemText(dialog, kSetupElevReadout, text);
}

// A type list's new selection becomes the slot's radio name.
void TakeRadioType(Driver& d, DialogService& dlg, std::uint16_t dialog, int slot) {
  const std::uint16_t list = SlotControl(kSetupTypeList, slot);
  const std::intptr_t index = dlg.SendDlgItemMessage(dialog, list, kCbGetCurSel, 0, 0);
  if (index == kCbErr) return;
  // The list's entries come from a 40-byte buffer, but ask for the length
  // first anyway: the buffer must never be overrun, whatever the service
  // holds.
  const std::intptr_t length =
      dlg.SendDlgItemMessage(dialog, list, kCbGetLbTextLen, static_cast<std::uint16_t>(index), 0);
  if (length == kCbErr || length < 0 || length >= kTypeNameSize) return;
  char text[kTypeNameSize];
  if (dlg.SendDlgItemMessage(dialog, list, kCbGetLbText, static_cast<std::uint16_t>(index),
                             reinterpret_cast<std::intptr_t>(text)) == kCbErr) {
    return;
  }
  text[kTypeNameSize - 1] = '\0';
  // A slot name holds 29 characters: a longer type name is cut, as the
  // settings loader cuts a longer Radio%d value.
  char* name = d.radio.slots[slot].name;
  std::strncpy(name, text, kRadioNameSize - 1);
  name[kRadioNameSize - 1] = '\0';
}

void TakePort(Driver& d, DialogService& dlg, std::uint16_t dialog, int slot) {
  const std::intptr_t index =
      dlg.SendDlgItemMessage(dialog, SlotControl(kSetupPortList, slot), kCbGetCurSel, 0, 0);
  if (index == kCbErr) return;  // no entry selected: nothing to take
  d.radio.slots[slot].port_index = static_cast<std::int16_t>(index);
}

void SaveSetup(Driver& d, DialogService& dlg, std::uint16_t dialog) {
  char text[kAddressTextSize];
  dlg.GetDlgItemText(dialog, kSetupPortAddress, text, sizeof text);
  const std::uint16_t base = ParseHex(text, kDefaultPortBase);
  d.board.port_base = base;
  WriteHexSetting(d, kMainSection, "Port", base);

  const std::int16_t azim_skew = dlg.GetDlgItemInt(dialog, kSetupAzimSkew);
  d.rotor.calibration.AzimSkew = azim_skew;
  WriteDecimalSetting(d, kMainSection, "AzimSkew", azim_skew);
  const std::int16_t elev_skew = dlg.GetDlgItemInt(dialog, kSetupElevSkew);
  d.rotor.calibration.ElevSkew = elev_skew;
  WriteDecimalSetting(d, kMainSection, "ElevSkew", elev_skew);

  SaveSerialSettings(d, 'A', d.board.port_a);
  SaveSerialSettings(d, 'B', d.board.port_b);
  SaveRadioSlots(d);
}

void SetupCommand(Driver& d, DialogService& dlg, std::uint16_t dialog, std::uint16_t id,
                  std::uint16_t notification) {
  if (id == kIdOk) {
    SaveSetup(d, dlg, dialog);
    dlg.KillTimer(dialog, kDisplayTimer);
    dlg.EndDialog(dialog, 2);
  } else if (id == kIdCancel) {
    dlg.EndDialog(dialog, 0);
  } else if (id >= kSetupTypeList && id < kSetupTypeList + kRadioSlotCount) {
    if (notification == kCbnSelChange) TakeRadioType(d, dlg, dialog, id - kSetupTypeList);
  } else if (id >= kSetupPortList && id < kSetupPortList + kRadioSlotCount) {
    if (notification == kCbnSelChange) TakePort(d, dlg, dialog, id - kSetupPortList);
  } else if (id >= kSetupBands && id < kSetupBands + kRadioSlotCount) {
    d.setup.bands_dialog_slot = id - kSetupBands;
    RunDriverDialog(d, kDialogBands, dialog, BandsDlgProc);
  } else if (id == kSetupPortSetup) {
    RunDriverDialog(d, kDialogPortSetup, dialog, PortSetupDlgProc);
  } else if (id == kSetupCalibrate) {
    RunDriverDialog(d, kDialogCalibration, dialog, CalibDlgProc);
  }
}

}  // namespace

std::int16_t OpenSetupDialog(Driver& d, std::uint16_t parent_window) {
  if (d.platform.dialogs == nullptr) return -1;
  DialogService& dlg = *d.platform.dialogs;
  CustomControls library(dlg);
  if (!library.loaded()) {
    dlg.MessageBox(0, kNoCustomControlsText, nullptr, kMbOk | kMbIconExclamation);
  }
  // Without the library its classes are missing and the service fails the
  // dialog (-1); it is attempted all the same.
  d.setup.custom_controls = library.module();
  const std::int16_t result = RunDriverDialog(d, kDialogSetup, parent_window, ConfigDlgProc);
  d.setup.custom_controls = 0;
  return result;
}

std::int16_t ConfigDlgProc(Driver& d, std::uint16_t dialog, std::uint16_t message,
                           std::uint16_t wparam, std::intptr_t lparam) {
  if (d.platform.dialogs == nullptr) return 0;
  DialogService& dlg = *d.platform.dialogs;
  switch (message) {
    case kWmInitDialog:
      InitSetupDialog(d, dlg, dialog);
      return 1;
    case kWmTimer:
      ShowPosition(d, dlg, dialog);
      return 1;
    case kWmCommand:
      SetupCommand(d, dlg, dialog, wparam, CommandNotification(lparam));
      return 1;
    default:
      return 0;
  }
}

}  // namespace zazo
