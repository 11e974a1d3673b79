#ifndef ZAZO_HOST_ZAZOD_DRIVER_RADIO_SIDE_H_
#define ZAZO_HOST_ZAZOD_DRIVER_RADIO_SIDE_H_

namespace zazo::zazod {

// The two sides of the radios, as hamlib's VFOs name them: the receive side
// is VFOA (Main, RX), the transmit side VFOB (Sub, TX).
enum class RadioSide { kReceive, kTransmit };

}  // namespace zazo::zazod

#endif  // ZAZO_HOST_ZAZOD_DRIVER_RADIO_SIDE_H_
