#ifndef ZAZO_DRIVER_RADIO_RECORD_H_
#define ZAZO_DRIVER_RADIO_RECORD_H_

#include "driver/radio_definition.h"
#include "driver/radio_selection.h"

namespace zazo {

// The radio layer's record. Host thread only: the tick never touches a
// radio, a serial controller or the settings file.
struct RadioRecord {
  RadioDefinition slots[kRadioSlotCount];  // the four radio slots, slot 1 first
  RadioSelection tx_selection;             // TxSelection
  RadioSelection rx_selection;             // RxSelection
};

}  // namespace zazo

#endif  // ZAZO_DRIVER_RADIO_RECORD_H_
