#ifndef ZAZO_ROTOR_POSITION_CONVERSION_H_
#define ZAZO_ROTOR_POSITION_CONVERSION_H_

#include "driver/calibration.h"
#include "driver/rotor_geometry.h"

namespace zazo {

struct Driver;

// Conversions between raw A/D counts and whole degrees, in 16-bit values with
// 32-bit products and truncating 32-bit divisions, as the original 16-bit
// arithmetic did (sums wrap modulo 2^16). The anchors and skews are read from
// the Calibration at every call; origins, spans and directions from the
// RotorGeometry of the last enable. No allocation, no floating point.
//
// An axis with nothing to divide by (AzimSpan 0; ElevSpan 0 or ElevDegSpan
// 0) is uncalibrated: every reading converts to the axis's anchor plus skew
// (azimuth wrapped) and every target to the axis's origin reading. The
// control loop starts no relay of an uncalibrated axis.

// Fills d.rotor.geometry from d.rotor.calibration. Called by EnableRotor only.
RotorGeometry DeriveGeometry(const Calibration& calibration);
void DeriveGeometry(Driver& d);

bool AzimuthCalibrated(const RotorGeometry& geometry);
bool ElevationCalibrated(const RotorGeometry& geometry);

// Raw counts (azimuth, elevation) to degrees: azimuth in 0..359, elevation
// extrapolated without clamp beyond the calibration points.
RotorPosition RawToDegrees(const Calibration& calibration, const RotorGeometry& geometry,
                           RotorPosition raw);
void RawToDegrees(const Driver& d, RotorPosition& degrees, const RotorPosition& raw);

// Degrees to raw counts. Any azimuth is accepted and wrapped after skew and
// anchor; elevation is not wrapped, so the result may lie outside 0..255.
RotorPosition DegreesToRaw(const Calibration& calibration, const RotorGeometry& geometry,
                           RotorPosition degrees);
void DegreesToRaw(const Driver& d, RotorPosition& raw, const RotorPosition& degrees);

}  // namespace zazo

#endif  // ZAZO_ROTOR_POSITION_CONVERSION_H_
