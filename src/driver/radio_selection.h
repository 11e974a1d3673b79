#ifndef ZAZO_DRIVER_RADIO_SELECTION_H_
#define ZAZO_DRIVER_RADIO_SELECTION_H_

#include <cstdint>

namespace zazo {

// The radio chosen for one direction by the last open.
struct RadioSelection {
  std::int16_t radio = 0;       // slot 0..3; -1 when the last open found none
  std::uint16_t data_port = 0;  // 0 = no controller
  std::uint16_t format = 0;
  std::uint32_t freq = 0;  // Hz, last set
  std::uint32_t mode = 0;  // last mode code, as the host passed it
};

}  // namespace zazo

#endif  // ZAZO_DRIVER_RADIO_SELECTION_H_
