#ifndef ZAZO_SETUP_CALIBRATION_WIZARD_H_
#define ZAZO_SETUP_CALIBRATION_WIZARD_H_

#include <cstdint>

namespace zazo {

struct Driver;

// Texts of the warning boxes shown when a step text cannot be shown.
inline constexpr const char* kCannotFindResource = "Cannot Find Resource";
inline constexpr const char* kCannotLoadResource = "Cannot Load Resource";
inline constexpr const char* kCannotLockResource = "Cannot Lock Resource";

// CALIBDLGPROC: the rotor calibration wizard (4000). Takes each calibration
// point into the live Calibration the moment the user gives it; after the
// last step it saves the calibration and ends with 1. Cancel ends with 2
// (after the advanced dialog when Ctrl is down) and writes nothing. Returns 1
// for kWmInitDialog, kWmTimer and every kWmCommand, 0 otherwise.
std::int16_t CalibDlgProc(Driver& d, std::uint16_t dialog, std::uint16_t message,
                          std::uint16_t wparam, std::intptr_t lparam);

// ADVCALIBDLGPROC: advanced calibration (5000), the eight points as numbers.
// OK stores all eight into the live Calibration, saves it and ends with 1;
// a field that is not a whole number within the point's bounds (raw counts
// 0-255, azimuth degrees -180-540, elevation degrees -90-180) gets a warning
// box naming it instead, and nothing is stored or saved. Cancel ends with 2
// and stores nothing. Returns 1 for kWmInitDialog and
// every kWmCommand, 0 otherwise.
std::int16_t AdvCalibDlgProc(Driver& d, std::uint16_t dialog, std::uint16_t message,
                             std::uint16_t wparam, std::intptr_t lparam);

}  // namespace zazo

#endif  // ZAZO_SETUP_CALIBRATION_WIZARD_H_
