#include "board/control_latch.h"

#include "driver/driver.h"
#include "platform/interrupt_gate.h"

namespace zazo {
namespace {

// PortBase is read at every access so that a new base set by the setup
// dialog takes effect at once.
std::uint16_t Port(const Driver& d, std::uint16_t offset) {
  return static_cast<std::uint16_t>(d.board.port_base.Get() + offset);
}

void WriteLatch(Driver& d, std::uint8_t value) {
  d.platform.ports->WritePort(Port(d, kLatchPort), value);
}

// Starts a conversion of the channel selected in the shadow and waits, with
// a bound, for it to complete. The strobe is one write long and every write
// carries the relay bits as they are, so a conversion never moves a relay.
void ConvertSelectedChannel(Driver& d) {
  WriteLatch(d, d.board.control_latch);
  WriteLatch(d, static_cast<std::uint8_t>(d.board.control_latch | kLatchAdcStrobe));
  WriteLatch(d, d.board.control_latch);
  for (int retries = 0;; ++retries) {
    const std::uint8_t status = d.platform.ports->ReadPort(Port(d, kAdcStatusPort));
    if ((status & kAdcReady) != 0 || retries >= kAdcPollRetries) break;
  }
}

void StopAxis(Driver& d, const AxisRelays& axis) {
  GateLock lock(*d.platform.gate);
  d.board.control_latch = static_cast<std::uint8_t>(d.board.control_latch & ~axis.stop_clear);
  WriteLatch(d, d.board.control_latch);
}

// The gate makes the shadow update and the latch write(s) one step, so the
// tick can never write the latch with a shadow older than ours.
void StartAxis(Driver& d, const AxisRelays& axis, std::uint8_t relay) {
  GateLock lock(*d.platform.gate);
  for (std::uint8_t on : {axis.first, axis.second}) {
    if ((d.board.control_latch & on) != 0) {
      if (relay == on) return;
      StopAxis(d, axis);
      break;
    }
  }
  d.board.control_latch =
      static_cast<std::uint8_t>(d.board.control_latch | relay | axis.with_relay);
  WriteLatch(d, d.board.control_latch);
}

}  // namespace

RotorPosition ReadRotorAdc(Driver& d) {
  d.board.control_latch =
      static_cast<std::uint8_t>(d.board.control_latch & ~(kLatchAdcStrobe | kLatchAdcAzimuth));
  ConvertSelectedChannel(d);
  const std::uint8_t elevation = d.platform.ports->ReadPort(Port(d, kAdcDataPort));

  d.board.control_latch = static_cast<std::uint8_t>(d.board.control_latch | kLatchAdcAzimuth);
  ConvertSelectedChannel(d);
  // Only the shadow drops the channel bit: the latch keeps selecting azimuth
  // while its result is read, and the next latch write clears it.
  d.board.control_latch = static_cast<std::uint8_t>(d.board.control_latch & ~kLatchAdcAzimuth);
  const std::uint8_t azimuth = d.platform.ports->ReadPort(Port(d, kAdcDataPort));

  return RotorPosition{azimuth, elevation};
}

void StartAzimuth(Driver& d, std::uint8_t relay) { StartAxis(d, kAzimuthRelays, relay); }
void StopAzimuth(Driver& d) { StopAxis(d, kAzimuthRelays); }
void StartElevation(Driver& d, std::uint8_t relay) { StartAxis(d, kElevationRelays, relay); }
void StopElevation(Driver& d) { StopAxis(d, kElevationRelays); }

bool RelayOn(const Driver& d, std::uint8_t relay) { return (d.board.control_latch & relay) != 0; }

}  // namespace zazo
