/*
 * Times each rotor relay by watching the latch bytes the driver writes. WritePort turns on and off
 * edges into a start time, a total and a count, and on_seconds adds the run still open to that
 * total.
 */
#include "host/zazod/journal/relay_meter.h"

#include "board/control_latch.h"

namespace zazo::zazod {

std::uint8_t RelayMeter::RelaysOf(std::uint8_t latch) {
  std::uint8_t r = 0;
  if (latch & kLatchAzRight) r |= journal::kRelayAzRight;
  if (latch & kLatchAzLeft) r |= journal::kRelayAzLeft;
  if (latch & kLatchElUp) r |= journal::kRelayElUp;
  if (latch & kLatchElDown) r |= journal::kRelayElDown;
  return r;
}

void RelayMeter::WritePort(std::uint16_t port, std::uint8_t value) {
  PortIoWrapper::WritePort(port, value);
  if (port != latch_port_) return;
  const std::uint8_t now = RelaysOf(value);
  const std::uint8_t before = relays_.exchange(now, std::memory_order_relaxed);
  // A write that leaves the relay bits alone ends here, so a run in progress keeps its start time.
  if (now == before) return;
  const std::int64_t t = clock_.NowMicros();
  for (int m = 0; m < journal::kMotions; ++m) {
    const std::uint8_t bit = journal::kMotionRelay[m];
    Relay& r = meters_[m];
    if ((now & bit) && !(before & bit)) {
      r.on_since_us.store(t, std::memory_order_relaxed);
      r.switches.fetch_add(1, std::memory_order_relaxed);
    } else if (!(now & bit) && (before & bit)) {
      // Taking the start leaves -1 for off: on at 1000000 and off at 3500000 adds 2500000 us, read
      // later as 2.5 s.
      const std::int64_t since = r.on_since_us.exchange(-1, std::memory_order_relaxed);
      if (since >= 0) r.on_total_us.fetch_add(t - since, std::memory_order_relaxed);
    }
  }
}

double RelayMeter::on_seconds(journal::Motion motion) const {
  const Relay& r = meters_[static_cast<int>(motion)];
  const std::int64_t since = r.on_since_us.load(std::memory_order_relaxed);
  std::int64_t total = r.on_total_us.load(std::memory_order_relaxed);
  if (since >= 0) {
    const std::int64_t running = clock_.NowMicros() - since;
    // A clock reading at or before the start adds nothing, so the total is never lowered.
    if (running > 0) total += running;
  }
  return static_cast<double>(total) / 1e6;
}

void RelayMeter::OnSeconds(double (&out)[journal::kMotions]) const {
  for (int m = 0; m < journal::kMotions; ++m) out[m] = on_seconds(static_cast<journal::Motion>(m));
}

}  // namespace zazo::zazod
