#include "setup/calibration_wizard.h"

#include <cstdio>

#include "driver/driver.h"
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
  dlg.ShowWindow(dlg.GetDlgItem(dialog, id), visible ? SW_SHOW : SW_HIDE);
}

// The entry field with its label and frame.
void ShowEntry(DialogService& dlg, std::uint16_t dialog, bool visible) {
  Show(dlg, dialog, CALIB_ENTRY, visible);
  Show(dlg, dialog, CALIB_ENTRY_FRAME, visible);
  Show(dlg, dialog, CALIB_ENTRY_LABEL, visible);
}

// A direction question: only the two direction buttons, with these labels.
void AskDirection(DialogService& dlg, std::uint16_t dialog, const char* first, const char* second) {
  Show(dlg, dialog, IDOK, false);
  ShowEntry(dlg, dialog, false);
  Show(dlg, dialog, CALIB_FIRST_BUTTON, true);
  Show(dlg, dialog, CALIB_SECOND_BUTTON, true);
  dlg.SetDlgItemText(dialog, CALIB_FIRST_BUTTON, first);
  dlg.SetDlgItemText(dialog, CALIB_SECOND_BUTTON, second);
}

// A value question: OK and the entry, no direction buttons.
void AskValue(DialogService& dlg, std::uint16_t dialog) {
  Show(dlg, dialog, IDOK, true);
  ShowEntry(dlg, dialog, true);
  Show(dlg, dialog, CALIB_FIRST_BUTTON, false);
  Show(dlg, dialog, CALIB_SECOND_BUTTON, false);
}

// Shows step text `step` + `offset` in the text field. The step becomes the
// current one first, so a text that cannot be shown leaves the wizard at the
// new step (with its buttons) and the field with the previous text.
void LoadStepText(Driver& d, DialogService& dlg, std::uint16_t dialog, std::uint16_t step,
                  std::uint16_t offset) {
  d.setup.CurrentStep = step;
  const ResourceModule& module = SetupResources();
  const std::uint16_t found =
      dlg.FindResource(module, static_cast<std::uint16_t>(step + offset), RT_RCDATA);
  if (found == 0) {
    dlg.MessageBox(dialog, kCannotFindResource, nullptr, MB_OK | MB_ICONEXCLAMATION);
    return;
  }
  const std::uint16_t loaded = dlg.LoadResource(module, found);
  if (loaded == 0) {
    dlg.MessageBox(dialog, kCannotLoadResource, nullptr, MB_OK | MB_ICONEXCLAMATION);
    return;
  }
  char* text = dlg.LockResource(loaded);
  if (text == nullptr) {
    dlg.MessageBox(dialog, kCannotLockResource, nullptr, MB_OK | MB_ICONEXCLAMATION);
    dlg.FreeResource(loaded);
    return;
  }
  // The text ends at its first zero byte, or one character before the end of
  // a resource it fills. An empty resource has no last byte to write: it
  // shows as the empty text instead of a write before the buffer.
  const std::uint32_t size = dlg.SizeofResource(module, found);
  dlg.SetDlgItemText(dialog, CALIB_TEXT, "");
  if (size > 0) {
    text[size - 1] = '\0';
    dlg.SetDlgItemText(dialog, CALIB_TEXT, text);
  }
  dlg.GlobalUnlock(loaded);
  dlg.FreeResource(loaded);
}

std::int16_t Entry(DialogService& dlg, std::uint16_t dialog) {
  return dlg.GetDlgItemInt(dialog, CALIB_ENTRY);
}
void Fill(DialogService& dlg, std::uint16_t dialog, std::int16_t value) {
  dlg.SetDlgItemInt(dialog, CALIB_ENTRY, value);
}

// One step of the wizard for the command `id` (OK or a direction button; 0
// at the start). Returns kFinished after the last step.
int HandleStep(Driver& d, DialogService& dlg, std::uint16_t dialog, std::uint16_t id) {
  Calibration& cal = d.calibration;
  SetupState& s = d.setup;
  InterruptGate& gate = *d.platform.gate;
  std::uint16_t offset = 0;
  switch (s.CurrentStep) {
    case 0:
      LoadStepText(d, dlg, dialog, CALIB_STEP_AZIM_DIRECTION, 0);
      AskDirection(dlg, dialog, "Left", "Right");
      return 0;

    case CALIB_STEP_AZIM_DIRECTION:
      // OK without a choice keeps the remembered one but shows the Right
      // text and leaves the entry alone.
      if (id == CALIB_FIRST_BUTTON) {
        s.AzimChoice = AzimuthChoice::kLeft;
        Fill(dlg, dialog, cal.AzimDegLf);
        offset = CALIB_VARIANT_OFFSET;
      } else if (id == CALIB_SECOND_BUTTON) {
        s.AzimChoice = AzimuthChoice::kRight;
        Fill(dlg, dialog, cal.AzimDegRt);
      }
      AskValue(dlg, dialog);
      LoadStepText(d, dlg, dialog, CALIB_STEP_AZIM_FIRST_END, offset);
      return 0;

    case CALIB_STEP_AZIM_FIRST_END: {
      const std::int16_t degrees = Entry(dlg, dialog);
      const std::int16_t raw = d.rotor.RawPosition.azimuth;
      if (s.AzimChoice == AzimuthChoice::kRight) {
        GateLock lock(gate);
        cal.AzimDegRt = degrees;
        cal.AzimDecRt = raw;
      } else {
        GateLock lock(gate);
        cal.AzimDegLf = degrees;
        cal.AzimDecLf = raw;
        offset = CALIB_VARIANT_OFFSET;
      }
      ShowEntry(dlg, dialog, false);
      LoadStepText(d, dlg, dialog, CALIB_STEP_AZIM_FULL_TURN, offset);
      return 0;
    }

    case CALIB_STEP_AZIM_FULL_TURN: {
      // The second end lies one full turn away: its degrees follow from the
      // first end, one degree on (or back), wrapped once.
      const std::int16_t raw = d.rotor.RawPosition.azimuth;
      if (s.AzimChoice == AzimuthChoice::kRight) {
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
      LoadStepText(d, dlg, dialog, CALIB_STEP_ELEV_DIRECTION, 0);
      return 0;
    }

    case CALIB_STEP_ELEV_DIRECTION:
      if (id == CALIB_FIRST_BUTTON) {
        s.ElevChoice = ElevationChoice::kDown;
        Fill(dlg, dialog, cal.ElevDegDn);
        offset = CALIB_VARIANT_OFFSET;
      } else if (id == CALIB_SECOND_BUTTON) {
        s.ElevChoice = ElevationChoice::kUp;
        Fill(dlg, dialog, cal.ElevDegUp);
      }
      AskValue(dlg, dialog);
      LoadStepText(d, dlg, dialog, CALIB_STEP_ELEV_FIRST_END, offset);
      return 0;

    case CALIB_STEP_ELEV_FIRST_END: {
      const std::int16_t degrees = Entry(dlg, dialog);
      const std::int16_t raw = d.rotor.RawPosition.elevation;
      if (s.ElevChoice == ElevationChoice::kUp) {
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
        offset = CALIB_VARIANT_OFFSET;
      }
      LoadStepText(d, dlg, dialog, CALIB_STEP_ELEV_SECOND_END, offset);
      return 0;
    }

    case CALIB_STEP_ELEV_SECOND_END: {
      const std::int16_t degrees = Entry(dlg, dialog);
      const std::int16_t raw = d.rotor.RawPosition.elevation;
      GateLock lock(gate);
      if (s.ElevChoice == ElevationChoice::kUp) {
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
  std::snprintf(text, sizeof text, "%d", d.rotor.RawPosition.azimuth.Get());
  dlg.SetDlgItemText(dialog, CALIB_AZIM_READOUT, text);
  std::snprintf(text, sizeof text, "%d", d.rotor.RawPosition.elevation.Get());
  dlg.SetDlgItemText(dialog, CALIB_ELEV_READOUT, text);
}

// The eight fields of the advanced dialog and the points they hold.
struct PointField {
  std::uint16_t id;
  Relaxed<std::int16_t> Calibration::*point;
};
constexpr PointField kPointFields[] = {
    {ADV_AZIM_DEC_LF, &Calibration::AzimDecLf}, {ADV_AZIM_DEG_LF, &Calibration::AzimDegLf},
    {ADV_AZIM_DEC_RT, &Calibration::AzimDecRt}, {ADV_AZIM_DEG_RT, &Calibration::AzimDegRt},
    {ADV_ELEV_DEC_DN, &Calibration::ElevDecDn}, {ADV_ELEV_DEG_DN, &Calibration::ElevDegDn},
    {ADV_ELEV_DEC_UP, &Calibration::ElevDecUp}, {ADV_ELEV_DEG_UP, &Calibration::ElevDegUp},
};
constexpr int kPointCount = sizeof kPointFields / sizeof kPointFields[0];

}  // namespace

std::int16_t CalibDlgProc(Driver& d, std::uint16_t dialog, std::uint16_t message,
                          std::uint16_t wparam, std::intptr_t) {
  if (d.platform.dialogs == nullptr) return 0;
  DialogService& dlg = *d.platform.dialogs;
  switch (message) {
    case WM_INITDIALOG:
      d.setup.CurrentStep = 0;
      HandleStep(d, dlg, dialog, 0);
      dlg.SetTimer(dialog, kReadoutTimer, kReadoutPeriodMs);
      return 1;
    case WM_TIMER:
      ShowRawPosition(d, dlg, dialog);
      return 1;
    case WM_COMMAND:
      if (wparam == IDOK || wparam == CALIB_FIRST_BUTTON || wparam == CALIB_SECOND_BUTTON) {
        if (HandleStep(d, dlg, dialog, wparam) == kFinished) {
          SaveCalibration(d);
          dlg.KillTimer(dialog, kReadoutTimer);
          dlg.EndDialog(dialog, 1);
        }
      } else if (wparam == IDCANCEL) {
        if (dlg.GetKeyState(VK_CONTROL) < 0) {
          RunDriverDialog(d, DIALOG_ADVANCED_CALIBRATION, dialog, AdvCalibDlgProc);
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
  if (message == WM_INITDIALOG) {
    for (const PointField& f : kPointFields) {
      dlg.SetDlgItemInt(dialog, f.id, d.calibration.*f.point);
    }
    return 1;
  }
  if (message != WM_COMMAND) return 0;
  if (wparam == IDOK) {
    std::int16_t values[kPointCount];
    for (int i = 0; i < kPointCount; ++i) values[i] = dlg.GetDlgItemInt(dialog, kPointFields[i].id);
    {
      GateLock lock(*d.platform.gate);
      for (int i = 0; i < kPointCount; ++i) d.calibration.*kPointFields[i].point = values[i];
    }
    SaveCalibration(d);
    dlg.EndDialog(dialog, 1);
  } else if (wparam == IDCANCEL) {
    dlg.EndDialog(dialog, 2);
  }
  return 1;
}

}  // namespace zazo
