#ifndef ZAZO_SETUP_DIALOG_TEMPLATES_H_
#define ZAZO_SETUP_DIALOG_TEMPLATES_H_

#include <cstdint>

#include "platform/dialog_template.h"

namespace zazo {

// Dialog template numbers.
inline constexpr std::uint16_t kDialogSetup = 1000;
inline constexpr std::uint16_t kDialogPortSetup = 2000;
inline constexpr std::uint16_t kDialogBands = 3000;
inline constexpr std::uint16_t kDialogCalibration = 4000;
inline constexpr std::uint16_t kDialogAdvancedCalibration = 5000;

// Setup dialog (1000) controls.
inline constexpr std::uint16_t kSetupPortAddress = 1001;  // edit, hexadecimal
inline constexpr std::uint16_t kSetupAzimSkew = 1002;     // edit, signed decimal
inline constexpr std::uint16_t kSetupElevSkew = 1003;     // edit, signed decimal
inline constexpr std::uint16_t kSetupAzimReadout = 1004;  // current azimuth, degrees
inline constexpr std::uint16_t kSetupElevReadout = 1005;  // current elevation, degrees
inline constexpr std::uint16_t kSetupTypeList = 1010;     // + slot: radio type lists
inline constexpr std::uint16_t kSetupPortList = 1020;     // + slot: port lists
inline constexpr std::uint16_t kSetupBands = 1030;        // + slot: "Bands" buttons
inline constexpr std::uint16_t kSetupPortSetup = 1040;    // "Port Setup"
inline constexpr std::uint16_t kSetupCalibrate = 1041;    // "Calibrate"

// Tuner port setup dialog (2000): first ids of Port A's groups; Port B's
// are these plus kPortBOffset.
inline constexpr std::uint16_t kPortBaudFirst = 2011;    // 5 buttons
inline constexpr std::uint16_t kPortStopFirst = 2020;    // 3 buttons
inline constexpr std::uint16_t kPortParityFirst = 2030;  // 3 buttons
inline constexpr std::uint16_t kPortDataFirst = 2040;    // 4 buttons
inline constexpr std::uint16_t kPortBOffset = 100;

// Radio bands dialog (3000): check boxes 3001-3008.
inline constexpr std::uint16_t kBandsFirstBox = 3001;
inline constexpr std::uint16_t kBandsLastBox = 3008;

// Calibration wizard (4000) controls; the readouts reuse 1004 and 1005.
inline constexpr std::uint16_t kCalibAzimReadout = 1004;  // live raw azimuth count
inline constexpr std::uint16_t kCalibElevReadout = 1005;  // live raw elevation count
inline constexpr std::uint16_t kCalibText = 4001;         // the step's instructions
inline constexpr std::uint16_t kCalibEntry = 4002;        // degrees, signed decimal
inline constexpr std::uint16_t kCalibEntryFrame = 4003;
inline constexpr std::uint16_t kCalibEntryLabel = 4004;
inline constexpr std::uint16_t kCalibFirstButton = 4005;   // "Left", later "Down"
inline constexpr std::uint16_t kCalibSecondButton = 4006;  // "Right", later "Up"

// Advanced calibration (5000) fields.
inline constexpr std::uint16_t kAdvAzimDecLf = 5001;
inline constexpr std::uint16_t kAdvAzimDegLf = 5002;
inline constexpr std::uint16_t kAdvAzimDecRt = 5003;
inline constexpr std::uint16_t kAdvAzimDegRt = 5004;
inline constexpr std::uint16_t kAdvElevDecDn = 5005;
inline constexpr std::uint16_t kAdvElevDegDn = 5006;
inline constexpr std::uint16_t kAdvElevDecUp = 5007;
inline constexpr std::uint16_t kAdvElevDegUp = 5008;

// The driver's module: the five dialog templates and the calibration step
// texts, constant data for the life of the program.
const ResourceModule& SetupResources();

}  // namespace zazo

#endif  // ZAZO_SETUP_DIALOG_TEMPLATES_H_
