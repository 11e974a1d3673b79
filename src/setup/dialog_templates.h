#ifndef ZAZO_SETUP_DIALOG_TEMPLATES_H_
#define ZAZO_SETUP_DIALOG_TEMPLATES_H_

#include <cstdint>

#include "platform/dialog_template.h"

namespace zazo {

// Dialog template numbers.
inline constexpr std::uint16_t DIALOG_SETUP = 1000;
inline constexpr std::uint16_t DIALOG_PORT_SETUP = 2000;
inline constexpr std::uint16_t DIALOG_BANDS = 3000;
inline constexpr std::uint16_t DIALOG_CALIBRATION = 4000;
inline constexpr std::uint16_t DIALOG_ADVANCED_CALIBRATION = 5000;

// Setup dialog (1000) controls.
inline constexpr std::uint16_t SETUP_PORT_ADDRESS = 1001;  // edit, hexadecimal
inline constexpr std::uint16_t SETUP_AZIM_SKEW = 1002;     // edit, signed decimal
inline constexpr std::uint16_t SETUP_ELEV_SKEW = 1003;     // edit, signed decimal
inline constexpr std::uint16_t SETUP_AZIM_READOUT = 1004;  // current azimuth, degrees
inline constexpr std::uint16_t SETUP_ELEV_READOUT = 1005;  // current elevation, degrees
inline constexpr std::uint16_t SETUP_TYPE_LIST = 1010;     // + slot: radio type lists
inline constexpr std::uint16_t SETUP_PORT_LIST = 1020;     // + slot: port lists
inline constexpr std::uint16_t SETUP_BANDS = 1030;         // + slot: "Bands" buttons
inline constexpr std::uint16_t SETUP_PORT_SETUP = 1040;    // "Port Setup"
inline constexpr std::uint16_t SETUP_CALIBRATE = 1041;     // "Calibrate"

// Tuner port setup dialog (2000): first ids of Port A's groups; Port B's
// are these plus PORT_B_OFFSET.
inline constexpr std::uint16_t PORT_BAUD_FIRST = 2011;    // 5 buttons
inline constexpr std::uint16_t PORT_STOP_FIRST = 2020;    // 3 buttons
inline constexpr std::uint16_t PORT_PARITY_FIRST = 2030;  // 3 buttons
inline constexpr std::uint16_t PORT_DATA_FIRST = 2040;    // 4 buttons
inline constexpr std::uint16_t PORT_B_OFFSET = 100;

// Radio bands dialog (3000): check boxes 3001-3008.
inline constexpr std::uint16_t BANDS_FIRST_BOX = 3001;
inline constexpr std::uint16_t BANDS_LAST_BOX = 3008;

// Calibration wizard (4000) controls; the readouts reuse 1004 and 1005.
inline constexpr std::uint16_t CALIB_AZIM_READOUT = 1004;  // live raw azimuth count
inline constexpr std::uint16_t CALIB_ELEV_READOUT = 1005;  // live raw elevation count
inline constexpr std::uint16_t CALIB_TEXT = 4001;          // the step's instructions
inline constexpr std::uint16_t CALIB_ENTRY = 4002;         // degrees, signed decimal
inline constexpr std::uint16_t CALIB_ENTRY_FRAME = 4003;
inline constexpr std::uint16_t CALIB_ENTRY_LABEL = 4004;
inline constexpr std::uint16_t CALIB_FIRST_BUTTON = 4005;   // "Left", later "Down"
inline constexpr std::uint16_t CALIB_SECOND_BUTTON = 4006;  // "Right", later "Up"

// Advanced calibration (5000) fields.
inline constexpr std::uint16_t ADV_AZIM_DEC_LF = 5001;
inline constexpr std::uint16_t ADV_AZIM_DEG_LF = 5002;
inline constexpr std::uint16_t ADV_AZIM_DEC_RT = 5003;
inline constexpr std::uint16_t ADV_AZIM_DEG_RT = 5004;
inline constexpr std::uint16_t ADV_ELEV_DEC_DN = 5005;
inline constexpr std::uint16_t ADV_ELEV_DEG_DN = 5006;
inline constexpr std::uint16_t ADV_ELEV_DEC_UP = 5007;
inline constexpr std::uint16_t ADV_ELEV_DEG_UP = 5008;

// The driver's module: the five dialog templates and the calibration step
// texts, constant data for the life of the program.
const ResourceModule& SetupResources();

}  // namespace zazo

#endif  // ZAZO_SETUP_DIALOG_TEMPLATES_H_
