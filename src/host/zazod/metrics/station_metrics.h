#ifndef ZAZO_HOST_ZAZOD_METRICS_STATION_METRICS_H_
#define ZAZO_HOST_ZAZOD_METRICS_STATION_METRICS_H_

#include <atomic>
#include <cstdint>

#include "host/zazod/driver/driver_snapshot.h"
#include "host/zazod/driver/seqlock.h"
#include "host/zazod/net/request_metrics.h"

namespace zazo::zazod {

// Who owns the rotor while it tracks, for the owner label.
struct TrackingOwner {
  ShortText<64> client;
};

// The counts zazod keeps for /metrics that no other part keeps already.
// Every field is written without allocation and read by the network
// thread that renders /metrics; none of it takes the interrupt gate.
struct StationMetrics {
  ProtocolMetrics rotctld;
  ProtocolMetrics rigctld;
  Counter stalls[2];  // azimuth, elevation
  Counter parks;
  SeqLock<TrackingOwner> owner;  // driver thread writes
  Counter passes;
  DriverCallCounts driver_calls;
  RadioSideCounts radio_sides[2];  // by RadioSide: receive, transmit
  LatencyHistogram tick_lateness;  // the rotor tick's, on its ideal schedule
  Counter ticks_missed;            // periods the timer thread skipped
  // The simulated board's UARTs, copied on the driver thread after each
  // publication (their byte counts are the driver thread's own).
  std::atomic<std::int64_t> serial_bytes[2] = {};
  std::atomic<std::int64_t> serial_overruns[2] = {};
  // When the newest byte written leaves the wire, in microseconds of the
  // host's monotonic clock (CLOCK_MONOTONIC); -1 before any.
  std::atomic<std::int64_t> serial_off_wire_us[2] = {-1, -1};
  std::atomic<bool> serial_known{false};
  Counter saves_ok;
  Counter saves_failed;
  std::int64_t start_time_s = 0;  // set before any thread reads it
};

}  // namespace zazo::zazod

#endif  // ZAZO_HOST_ZAZOD_METRICS_STATION_METRICS_H_
