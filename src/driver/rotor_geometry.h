#ifndef ZAZO_DRIVER_ROTOR_GEOMETRY_H_
#define ZAZO_DRIVER_ROTOR_GEOMETRY_H_

#include <cstdint>

namespace zazo {

// A pair of signed 16-bit values, azimuth first: raw counts or whole degrees.
struct RotorPosition {
  std::int16_t azimuth = 0;
  std::int16_t elevation = 0;
  bool operator==(const RotorPosition&) const = default;
};

// Derived from the Calibration at every enable. Until the first enable it
// holds direction 1, origin 0 and span 255 for both axes and no degree span.
struct RotorGeometry {
  std::int16_t azim_dir = 1;
  std::int16_t azim_origin = 0;
  std::int16_t azim_span = 255;
  std::int16_t elev_dir = 1;
  std::int16_t elev_origin = 0;
  std::int16_t elev_span = 255;
  std::int16_t elev_deg_span = 0;
};

}  // namespace zazo

#endif  // ZAZO_DRIVER_ROTOR_GEOMETRY_H_
