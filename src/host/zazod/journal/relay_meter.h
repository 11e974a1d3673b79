#ifndef ZAZO_HOST_ZAZOD_JOURNAL_RELAY_METER_H_
#define ZAZO_HOST_ZAZOD_JOURNAL_RELAY_METER_H_

#include <atomic>
#include <cstdint>

#include "host/journal/pass_summary.h"
#include "platform/clock.h"
#include "platform/port_io.h"

namespace zazo::zazod {

// Between the driver and the board: watches the writes to the control
// latch and keeps, for each rotor relay, how long it has been on in all
// and how often it was switched on. Every access passes through unchanged.
//
// The driver writes the latch under the interrupt gate (the tick, and the
// set-target decisions), so writes come one at a time; the figures are
// atomics that any thread reads without a lock.
class RelayMeter : public PortIoWrapper {
 public:
  RelayMeter(PortIo& target, std::uint16_t latch_port, const Clock& clock)
      : PortIoWrapper(target), latch_port_(latch_port), clock_(clock) {}

  void WritePort(std::uint16_t port, std::uint8_t value) override;

  // The relays on now, as journal::kRelay... bits.
  std::uint8_t relays() const { return relays_.load(std::memory_order_relaxed); }
  double on_seconds(journal::Motion motion) const;
  std::uint64_t switches(journal::Motion motion) const {
    return meters_[static_cast<int>(motion)].switches.load(std::memory_order_relaxed);
  }
  void OnSeconds(double (&out)[journal::kMotions]) const;

  // The relay bits of a latch byte, as journal::kRelay... bits.
  static std::uint8_t RelaysOf(std::uint8_t latch);

 private:
  struct Relay {
    std::atomic<std::int64_t> on_since_us{-1};  // -1: off
    std::atomic<std::int64_t> on_total_us{0};   // up to the last switch-off
    std::atomic<std::uint64_t> switches{0};
  };
  const std::uint16_t latch_port_;
  const Clock& clock_;
  std::atomic<std::uint8_t> relays_{0};  // journal::kRelay... bits
  Relay meters_[journal::kMotions];
};

}  // namespace zazo::zazod

#endif  // ZAZO_HOST_ZAZOD_JOURNAL_RELAY_METER_H_
