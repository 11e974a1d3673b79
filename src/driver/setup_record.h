#ifndef ZAZO_DRIVER_SETUP_RECORD_H_
#define ZAZO_DRIVER_SETUP_RECORD_H_

#include <cstdint>

namespace zazo {

// The calibration wizard's remembered direction choices: which button made
// the raw count rise.
enum class AzimuthChoice : std::uint8_t { kLeft, kRight };
enum class ElevationChoice : std::uint8_t { kDown, kUp };

// The setup layer's record: what the dialogs keep between calls of their
// procedures, for the life of the driver instance. Host thread only: the
// tick never reads it.
struct SetupRecord {
  // Slot (0-3) whose bands the bands dialog edits; set by the setup dialog
  // just before it opens that dialog.
  std::uint16_t bands_dialog_slot = 0;
  // The bands dialog's copy of the slot's mask, stored into the slot on OK.
  std::uint16_t working_band_mask = 0;
  // The custom-control library while the setup dialog is open, else 0.
  std::uint16_t custom_controls = 0;
  // The wizard: 0 while it starts, then the number of the step text last
  // requested, without its variant offset (10000-10005).
  std::uint16_t current_step = 0;
  AzimuthChoice azim_choice = AzimuthChoice::kRight;
  ElevationChoice elev_choice = ElevationChoice::kUp;
};

}  // namespace zazo

#endif  // ZAZO_DRIVER_SETUP_RECORD_H_
