#ifndef ZAZO_TESTS_SUPPORT_ROTOR_PRINTING_H_
#define ZAZO_TESTS_SUPPORT_ROTOR_PRINTING_H_

#include <ostream>

#include "driver/rotor_geometry.h"

namespace zazo {

// Lets GoogleTest print a position pair in failure messages.
inline void PrintTo(const RotorPosition& p, std::ostream* os) {
  *os << "(" << p.azimuth << ", " << p.elevation << ")";
}

}  // namespace zazo

#endif  // ZAZO_TESTS_SUPPORT_ROTOR_PRINTING_H_
