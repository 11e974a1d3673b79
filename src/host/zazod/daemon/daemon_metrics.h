#ifndef ZAZO_HOST_ZAZOD_METRICS_DAEMON_METRICS_H_
#define ZAZO_HOST_ZAZOD_METRICS_DAEMON_METRICS_H_

#include <cstddef>
#include <functional>
#include <string>

#include "host/zazod/daemon/tick_statistics.h"
#include "host/zazod/driver/driver_snapshot.h"
#include "host/zazod/journal/journal_writer.h"
#include "host/zazod/journal/relay_meter.h"
#include "host/zazod/metrics/station_metrics.h"

namespace zazo::zazod {

// Where GET /metrics reads its figures. Every part is read without the
// interrupt gate or any lock the tick takes: the snapshot through its
// sequence lock, the counts (the tick's own included) as atomics.
struct MetricsSources {
  const StationMetrics* station = nullptr;
  const DriverSnapshotLock* snapshot = nullptr;
  const RelayMeter* relays = nullptr;      // null: not metered
  const JournalWriter* journal = nullptr;  // null: --journal off
  std::function<std::size_t()> rotctld_clients;
  std::function<std::size_t()> rigctld_clients;
  std::string version;
};

// The whole /metrics page, in Prometheus' text format. Any thread.
std::string RenderMetrics(const MetricsSources& sources);

}  // namespace zazo::zazod

#endif  // ZAZO_HOST_ZAZOD_METRICS_DAEMON_METRICS_H_
