#ifndef ZAZO_RADIO_RADIO_MESSAGE_H_
#define ZAZO_RADIO_RADIO_MESSAGE_H_

#include <cstdint>

namespace zazo {

struct Driver;

// Sets Radio, DataPort, Freq and Mode of both selections to 0; Format stays.
// Run by the enable sequence after the serial controllers are programmed.
void ClearRadioSelections(Driver& d);

// RADIOMESSAGE for one driver instance. Device other than 0: 2. Message 1: 1.
// Messages 2 to 7 open, close, set and get (see include/zazo/zazo.h); open
// answers 11 when no slot serves the transmit or the receive request, the
// others 0. Any other message: 11. Frequencies and modes are the low 32 bits
// of param1 (receive) and param2 (transmit); the get messages write through
// them as pointers to 32-bit values, and skip a null one.
//
// A direction whose last open found no radio (Radio -1) is skipped by close,
// set frequency and set mode: nothing is sent for it, its values are still
// stored. Set frequency and set mode allocate nothing.
std::int16_t RadioMessage(Driver& d, std::uint16_t device, std::uint16_t message,
                          std::intptr_t param1, std::intptr_t param2, std::uint16_t band_request,
                          std::uint16_t reserved);

}  // namespace zazo

#endif  // ZAZO_RADIO_RADIO_MESSAGE_H_
