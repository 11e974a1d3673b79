#ifndef ZAZO_DRIVER_SETUP_STATE_H_
#define ZAZO_DRIVER_SETUP_STATE_H_

#include <cstdint>

namespace zazo {

// The calibration wizard's remembered direction choices: which button made
// the raw count rise.
enum class AzimuthChoice : std::uint8_t { kLeft, kRight };
enum class ElevationChoice : std::uint8_t { kDown, kUp };

// What the setup dialogs keep between calls of their procedures, for the life
// of the driver instance. Host thread only; the tick never reads it.
struct SetupState {
  // Slot (0-3) whose bands the bands dialog edits; set by the setup dialog
  // just before it opens that dialog.
  std::uint16_t BandsDialogSlot = 0;
  // The bands dialog's copy of the slot's mask, stored into the slot on OK.
  std::uint16_t WorkingBandMask = 0;
  // The custom-control library while the setup dialog is open, else 0.
  std::uint16_t CustomControls = 0;

  // The wizard: 0 while it starts, then the number of the step text last
  // requested, without its variant offset (10000-10005).
  std::uint16_t CurrentStep = 0;
  AzimuthChoice AzimChoice = AzimuthChoice::kRight;
  ElevationChoice ElevChoice = ElevationChoice::kUp;
};

}  // namespace zazo

#endif  // ZAZO_DRIVER_SETUP_STATE_H_
