#ifndef ZAZO_SETUP_CALIBRATION_TEXTS_H_
#define ZAZO_SETUP_CALIBRATION_TEXTS_H_

#include <cstdint>

#include "platform/dialog_template.h"

namespace zazo {

// Step numbers of the calibration wizard; each names its step text. The
// Left and Down variants of a text are numbered kCalibVariantOffset higher
// (10011, 10012, 10014, 10015).
inline constexpr std::uint16_t kCalibStepAzimDirection = 10000;
inline constexpr std::uint16_t kCalibStepAzimFirstEnd = 10001;
inline constexpr std::uint16_t kCalibStepAzimFullTurn = 10002;
inline constexpr std::uint16_t kCalibStepElevDirection = 10003;
inline constexpr std::uint16_t kCalibStepElevFirstEnd = 10004;
inline constexpr std::uint16_t kCalibStepElevSecondEnd = 10005;
inline constexpr std::uint16_t kCalibVariantOffset = 10;

inline constexpr int kCalibrationTextCount = 10;

// The ten step texts as raw-data resources: plain ASCII, paragraphs
// separated by an empty line, line feeds only. Every text but 10000 carries
// its terminating zero; 10000 fills its resource exactly (its last byte is a
// space), so the wizard's terminating write shows it one character short.
extern const RawResource kCalibrationTexts[kCalibrationTextCount];

}  // namespace zazo

#endif  // ZAZO_SETUP_CALIBRATION_TEXTS_H_
