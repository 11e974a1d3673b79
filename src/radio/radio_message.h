#ifndef ZAZO_RADIO_RADIO_MESSAGE_H_
#define ZAZO_RADIO_RADIO_MESSAGE_H_

#include <cstdint>

namespace zazo {

struct Driver;

void ClearRadioSelections(Driver& d);

// RADIOMESSAGE for one driver instance.
std::int16_t RadioMessage(Driver& d, std::uint16_t device, std::uint16_t message,
                          std::intptr_t param1, std::intptr_t param2, std::uint16_t band_request,
                          std::uint16_t reserved);

}  // namespace zazo

#endif  // ZAZO_RADIO_RADIO_MESSAGE_H_
