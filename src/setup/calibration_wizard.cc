#include "setup/calibration_wizard.h"

#include <cstdio>
#include <optional>

#include "driver/driver.h"
#include "platform/dialog_rules.h"
#include "platform/dialog_service.h"
#include "platform/interrupt_gate.h"
#include "settings/settings.h"
#include "setup/calibration_texts.h"
#include "setup/dialog_procedure.h"
#include "setup/dialog_templates.h"

namespace zazo {

// How calibration changes meet the tick: the tick converts every reading
// with the anchor degrees of the Calibration (and the spans of the last
// enable). Each wizard step changes a degree point together with its raw
// count, and the advanced dialog all eight points; those stores are made
// under the interrupt gate, so a tick sees either all of a step's values or
// none of them. No dialog service call is ever made with the gate held.

namespace {

constexpr std::uint16_t kReadoutTimer = 1;
constexpr std::uint16_t kReadoutPeriodMs = 250;
constexpr std::uint16_t kFinished = 1;  // HandleStep: the last step is done

void Show(DialogService& dlg, std::uint16_t dialog, std::uint16_t id, bool visible) {
  dlg.ShowWindow(dlg.GetDlgItem(dialog, id), visible ? kSwShow : kSwHide);
}

// The entry field with its label and frame.
void ShowEntry(DialogService& dlg, std::uint16_t dialog, bool visible) {
  Show(dlg, dialog, kCalibEntry, visible);
  Show(dlg, dialog, kCalibEntryFrame, visible);
  Show(dlg, dialog, kCalibEntryLabel, visible);
}

// A direction question: only the two direction buttons, with these labels.
void AskDirection(DialogService& dlg, std::uint16_t dialog, const char* first, const char* second) {
  Show(dlg, dialog, kIdOk, false);
  ShowEntry(dlg, dialog, false);
  Show(dlg, dialog, kCalibFirstButton, true);
  Show(dlg, dialog, kCalibSecondButton, true);
  dlg.SetDlgItemText(dialog, kCalibFirstButton, first);
  dlg.SetDlgItemText(dialog, kCalibSecondButton, second);
}

// A value question: OK and the entry, no direction buttons.
void AskValue(DialogService& dlg, std::uint16_t dialog) {
  Show(dlg, dialog, kIdOk, true);
  ShowEntry(dlg, dialog, true);
  Show(dlg, dialog, kCalibFirstButton, false);
  Show(dlg, dialog, kCalibSecondButton, false);
}

// Shows step text `step` + `offset` in the text field. The step becomes the
// current one first, so a text that cannot be shown leaves the wizard at the
// new step (with its buttons) and the field with the previous text.
void LoadStepText(Driver& d, DialogService& dlg, std::uint16_t dialog, std::uint16_t step,
                  std::uint16_t offset) {
  d.setup.current_step = step;
  const ResourceModule& module = SetupResources();
  const std::uint16_t found =
      dlg.FindResource(module, static_cast<std::uint16_t>(step + offset), kRtRcData);
  if (found == 0) {
    dlg.MessageBox(dialog, kCannotFindResource, nullptr, kMbOk | kMbIconExclamation);
    return;
  }
  const std::uint16_t loaded = dlg.LoadResource(module, found);
  if (loaded == 0) {
    dlg.MessageBox(dialog, kCannotLoadResource, nullptr, kMbOk | kMbIconExclamation);
    return;
  }
  char* text = dlg.LockResource(loaded);
  if (text == nullptr) {
    dlg.MessageBox(dialog, kCannotLockResource, nullptr, kMbOk | kMbIconExclamation);
    dlg.FreeResource(loaded);
    return;
  }
  // The text ends at its first zero byte, or one character before the end of
  // a resource it fills. An empty resource has no last byte to write: it
  // shows as the empty text instead of a write before the buffer.
  const std::uint32_t size = dlg.SizeofResource(module, found);
  dlg.SetDlgItemText(dialog, kCalibText, "");
  if (size > 0) {
    text[size - 1] = '\0';
    dlg.SetDlgItemText(dialog, kCalibText, text);
  }
  dlg.GlobalUnlock(loaded);
  dlg.FreeResource(loaded);
}

std::int16_t Entry(DialogService& dlg, std::uint16_t dialog) {
  return dlg.GetDlgItemInt(dialog, kCalibEntry);
}
void Fill(DialogService& dlg, std::uint16_t dialog, std::int16_t value) {
  dlg.SetDlgItemInt(dialog, kCalibEntry, value);
}

// One step of the wizard for the command `id` (OK or a direction button; 0
// at the start). Returns kFinished after the last step.
int HandleStep(Driver& d, DialogService& dlg, std::uint16_t dialog, std::uint16_t id) {
  Calibration& cal = d.rotor.calibration;
  SetupRecord& s = d.setup;
  InterruptGate& gate = *d.platform.gate;
  std::uint16_t offset = 0;
  switch (s.current_step) {
    case 0:
      LoadStepText(d, dlg, dialog, kCalibStepAzimDirection, 0);
      AskDirection(dlg, dialog, "Left", "Right");
      return 0;

    case kCalibStepAzimDirection:
      // OK without a choice keeps the remembered one but shows the Right
      // text and leaves the entry alone.
      if (id == kCalibFirstButton) {
        s.azim_choice = AzimuthChoice::kLeft;
        Fill(dlg, dialog, cal.AzimDegLf);
        offset = kCalibVariantOffset;
      } else if (id == kCalibSecondButton) {
        s.azim_choice = AzimuthChoice::kRight;
        Fill(dlg, dialog, cal.AzimDegRt);
      }
      AskValue(dlg, dialog);
      LoadStepText(d, dlg, dialog, kCalibStepAzimFirstEnd, offset);
      return 0;

    case kCalibStepAzimFirstEnd: {
      const std::int16_t degrees = Entry(dlg, dialog);
      const std::int16_t raw = d.rotor.raw_position.azimuth;
      if (s.azim_choice == AzimuthChoice::kRight) {
        GateLock lock(gate);
        cal.AzimDegRt = degrees;
        cal.AzimDecRt = raw;
      } else {
        GateLock lock(gate);
        cal.AzimDegLf = degrees;
        cal.AzimDecLf = raw;
        offset = kCalibVariantOffset;
      }
      ShowEntry(dlg, dialog, false);
      LoadStepText(d, dlg, dialog, kCalibStepAzimFullTurn, offset);
      return 0;
    }

    case kCalibStepAzimFullTurn: {
      // The second end lies one full turn away: its degrees follow from the
      // first end, one degree on (or back), wrapped once.
      const std::int16_t raw = d.rotor.raw_position.azimuth;
      if (s.azim_choice == AzimuthChoice::kRight) {
        auto degrees = static_cast<std::int16_t>(cal.AzimDegRt + 1);
        if (degrees > 359) degrees = static_cast<std::int16_t>(degrees - 360);
        GateLock lock(gate);
        cal.AzimDegLf = degrees;
        cal.AzimDecLf = raw;
      } else {
        auto degrees = static_cast<std::int16_t>(cal.AzimDegLf - 1);
        if (degrees < 0) degrees = static_cast<std::int16_t>(degrees + 360);
        GateLock lock(gate);
        cal.AzimDegRt = degrees;
        cal.AzimDecRt = raw;
      }
      AskDirection(dlg, dialog, "Down", "Up");
      LoadStepText(d, dlg, dialog, kCalibStepElevDirection, 0);
      return 0;
    }

    case kCalibStepElevDirection:
      if (id == kCalibFirstButton) {
        s.elev_choice = ElevationChoice::kDown;
        Fill(dlg, dialog, cal.ElevDegDn);
        offset = kCalibVariantOffset;
      } else if (id == kCalibSecondButton) {
        s.elev_choice = ElevationChoice::kUp;
        Fill(dlg, dialog, cal.ElevDegUp);
      }
      AskValue(dlg, dialog);
      LoadStepText(d, dlg, dialog, kCalibStepElevFirstEnd, offset);
      return 0;

    case kCalibStepElevFirstEnd: {
      const std::int16_t degrees = Entry(dlg, dialog);
      const std::int16_t raw = d.rotor.raw_position.elevation;
      if (s.elev_choice == ElevationChoice::kUp) {
        {
          GateLock lock(gate);
          cal.ElevDegUp = degrees;
          cal.ElevDecUp = raw;
        }
        Fill(dlg, dialog, cal.ElevDegDn);
      } else {
        {
          GateLock lock(gate);
          cal.ElevDegDn = degrees;
          cal.ElevDecDn = raw;
        }
        Fill(dlg, dialog, cal.ElevDegUp);
        offset = kCalibVariantOffset;
      }
      LoadStepText(d, dlg, dialog, kCalibStepElevSecondEnd, offset);
      return 0;
    }

    case kCalibStepElevSecondEnd: {
      const std::int16_t degrees = Entry(dlg, dialog);
      const std::int16_t raw = d.rotor.raw_position.elevation;
      GateLock lock(gate);
      if (s.elev_choice == ElevationChoice::kUp) {
        cal.ElevDegDn = degrees;
        cal.ElevDecDn = raw;
      } else {
        cal.ElevDegUp = degrees;
        cal.ElevDecUp = raw;
      }
      return kFinished;
    }

    default:
      return 0;
  }
}

void ShowRawPosition(Driver& d, DialogService& dlg, std::uint16_t dialog) {
  // Read without the gate: each count is whole, but the two may come from
  // different ticks.
  char text[8];
  std::snprintf(text, sizeof text, "%d", d.rotor.raw_position.azimuth.Get());
  dlg.SetDlgItemText(dialog, kCalibAzimReadout, text);
  std::snprintf(text, sizeof text, "%d", d.rotor.raw_position.elevation.Get());
  dlg.SetDlgItemText(dialog, kCalibElevReadout, text);
}

// The eight fields of the advanced dialog, the points they hold, and the
// values a point can mean. A raw count is an 8-bit A/D reading. The degree
// bounds are wide enough for every rotor in use and no wider: azimuth from
// -180 (a rotor centred on south, counted from it) to 540 (a 450-degree
// rotor's overlap, with room); elevation from -90 (straight down, a mount
// hung upside down) to 180 (over the top of a 180-degree elevation rotor).
// Anything outside turns the conversions into nonsense that no warning
// would follow, so the dialog refuses it.
struct PointField {
  std::uint16_t id;
  Relaxed<std::int16_t> Calibration::*point;
  const char* name;  // row and column, as the dialog shows them
  std::int16_t lowest, highest;
};
constexpr std::int16_t kLowestCount = 0, kHighestCount = 255;
constexpr std::int16_t kLowestAzimuth = -180, kHighestAzimuth = 540;
constexpr std::int16_t kLowestElevation = -90, kHighestElevation = 180;
constexpr PointField kPointFields[] = {
    {kAdvAzimDecLf, &Calibration::AzimDecLf, "Azim Left, Decimal (A>D)", kLowestCount,
     kHighestCount},
    {kAdvAzimDegLf, &Calibration::AzimDegLf, "Azim Left, Degrees", kLowestAzimuth, kHighestAzimuth},
    {kAdvAzimDecRt, &Calibration::AzimDecRt, "Azim Right, Decimal (A>D)", kLowestCount,
     kHighestCount},
    {kAdvAzimDegRt, &Calibration::AzimDegRt, "Azim Right, Degrees", kLowestAzimuth,
     kHighestAzimuth},
    {kAdvElevDecDn, &Calibration::ElevDecDn, "Elev Down, Decimal (A>D)", kLowestCount,
     kHighestCount},
    {kAdvElevDegDn, &Calibration::ElevDegDn, "Elev Down, Degrees", kLowestElevation,
     kHighestElevation},
    {kAdvElevDecUp, &Calibration::ElevDecUp, "Elev Up, Decimal (A>D)", kLowestCount, kHighestCount},
    {kAdvElevDegUp, &Calibration::ElevDegUp, "Elev Up, Degrees", kLowestElevation,
     kHighestElevation},
};
constexpr int kPointCount = sizeof kPointFields / sizeof kPointFields[0];

// The field's value when it is a whole number within its bounds; otherwise
// says so in a warning box naming the field, as a dialog does, and gives
// nothing.
std::optional<std::int16_t> ReadPoint(DialogService& dlg, std::uint16_t dialog,
                                      const PointField& f) {
  char text[16];
  const int n = dlg.GetDlgItemText(dialog, f.id, text, sizeof text);
  std::optional<std::int16_t> value =
      n < static_cast<int>(sizeof text) - 1 ? ParseDialogInt(text) : std::nullopt;
  if (value && *value >= f.lowest && *value <= f.highest) return value;
  char message[128];
  std::snprintf(message, sizeof message, "%s: enter a whole number from %d to %d.", f.name,
                f.lowest, f.highest);
  dlg.MessageBox(dialog, message, nullptr, kMbOk | kMbIconExclamation);
  return std::nullopt;
}

}  // namespace

std::int16_t CalibDlgProc(Driver& d, std::uint16_t dialog, std::uint16_t message,
                          std::uint16_t wparam, std::intptr_t) {
  if (d.platform.dialogs == nullptr) return 0;
  DialogService& dlg = *d.platform.dialogs;
  switch (message) {
    case kWmInitDialog:
      d.setup.current_step = 0;
      HandleStep(d, dlg, dialog, 0);
      dlg.SetTimer(dialog, kReadoutTimer, kReadoutPeriodMs);
      return 1;
    case kWmTimer:
      ShowRawPosition(d, dlg, dialog);
      return 1;
    case kWmCommand:
      if (wparam == kIdOk || wparam == kCalibFirstButton || wparam == kCalibSecondButton) {
        if (HandleStep(d, dlg, dialog, wparam) == kFinished) {
          SaveCalibration(d);
          dlg.KillTimer(dialog, kReadoutTimer);
          dlg.EndDialog(dialog, 1);
        }
      } else if (wparam == kIdCancel) {
        if (dlg.GetKeyState(kVkControl) < 0) {
          RunDriverDialog(d, kDialogAdvancedCalibration, dialog, AdvCalibDlgProc);
        }
        dlg.KillTimer(dialog, kReadoutTimer);
        dlg.EndDialog(dialog, 2);
      }
      return 1;
    default:
      return 0;
  }
}

std::int16_t AdvCalibDlgProc(Driver& d, std::uint16_t dialog, std::uint16_t message,
                             std::uint16_t wparam, std::intptr_t) {
  if (d.platform.dialogs == nullptr) return 0;
  DialogService& dlg = *d.platform.dialogs;
  if (message == kWmInitDialog) {
    for (const PointField& f : kPointFields) {
      dlg.SetDlgItemInt(dialog, f.id, d.rotor.calibration.*f.point);
    }
    return 1;
  }
  if (message != kWmCommand) return 0;
  if (wparam == kIdOk) {
    // All eight or none: a refused field keeps the dialog open, and nothing
    // is stored or saved until every field holds a value it can mean.
    std::int16_t values[kPointCount];
    for (int i = 0; i < kPointCount; ++i) {
      const std::optional<std::int16_t> value = ReadPoint(dlg, dialog, kPointFields[i]);
      if (!value) return 1;
      values[i] = *value;
    }
    {
      GateLock lock(*d.platform.gate);
      for (int i = 0; i < kPointCount; ++i) d.rotor.calibration.*kPointFields[i].point = values[i];
    }
    SaveCalibration(d);
    dlg.EndDialog(dialog, 1);
  } else if (wparam == kIdCancel) {
    dlg.EndDialog(dialog, 2);
  }
  return 1;
}

}  // namespace zazo
