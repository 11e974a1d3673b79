#ifndef ZAZO_HOST_ZAZOD_DAEMON_HAMLIB_SERVERS_H_
#define ZAZO_HOST_ZAZOD_DAEMON_HAMLIB_SERVERS_H_

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "host/common/logger.h"
#include "host/common/session_id.h"
#include "host/zazod/daemon/network_options.h"
#include "host/zazod/driver/driver_lane.h"
#include "host/zazod/driver/driver_port.h"
#include "host/zazod/driver/radio_service.h"
#include "host/zazod/driver/rotor_service.h"
#include "host/zazod/net/boost_asio.h"
#include "host/zazod/net/line_server.h"
#include "host/zazod/net/network_loops.h"
#include "host/zazod/net/refused_requests.h"

namespace zazo::zazod {

// The hamlib servers, on the network loops: a rotctld and a rigctld server
// (and the transmit port's rigctld when asked) whose sessions reach the
// driver through `lane`; the rotor and radio services (driver thread only)
// are shared by every session.
// Their sessions' ids come from `session_ids`, the process's one sequence.
// Everything passed in must outlive the object; Start and Stop from any one
// thread at a time.
class HamlibServers {
 public:
  // `rotctld_metrics` and `rigctld_metrics` (may be null) count each
  // server's requests.
  HamlibServers(NetworkLoops& network, DriverLane& lane, RotorService& rotor, RadioService& radio,
                const NetworkOptions& options, SessionIds& session_ids, Logger& log,
                ProtocolMetrics* rotctld_metrics = nullptr,
                ProtocolMetrics* rigctld_metrics = nullptr);

  // Listens on both ports; a failure names the server ("rotctld: ...").
  Status Start();
  // Closes every session (a tracker's departure stops tracking, as any
  // disconnect would) and stops listening.
  void Stop();

  std::uint16_t rotctld_port() const { return rotctld_.port(); }
  // Connected clients. Any thread.
  std::size_t rotctld_clients() const { return rotctld_.client_count(); }
  std::size_t rigctld_clients() const { return rigctld_.client_count(); }
  std::uint16_t rigctld_port() const { return rigctld_.port(); }
  // The last request each server refused, and from whom.
  const RefusedRequests& refusals() const { return refusals_; }
  // 0 while the transmit port is off.
  std::uint16_t rigctld_tx_port() const { return rigctld_tx_ ? rigctld_tx_->port() : 0; }

 private:
  NetworkOptions options_;
  Logger& log_;
  RefusedRequests refusals_;  // before the servers, which tell it
  LineServer rotctld_;
  LineServer rigctld_;
  std::unique_ptr<LineServer> rigctld_tx_;
};

}  // namespace zazo::zazod

#endif  // ZAZO_HOST_ZAZOD_DAEMON_HAMLIB_SERVERS_H_
