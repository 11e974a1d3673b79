#ifndef ZAZO_HOST_ZAZOD_DAEMON_HAMLIB_SERVERS_H_
#define ZAZO_HOST_ZAZOD_DAEMON_HAMLIB_SERVERS_H_

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "host/zazod/daemon/logger.h"
#include "host/zazod/driver/driver_lane.h"
#include "host/zazod/driver/driver_port.h"
#include "host/zazod/driver/radio_service.h"
#include "host/zazod/driver/rotor_service.h"
#include "host/zazod/net/boost_asio.h"
#include "host/zazod/net/line_server.h"
#include "host/zazod/net/network_loops.h"
#include "host/zazod/net/refused_requests.h"
#include "host/zazod/net/serial_port.h"
#include "host/zazod/serial/gs232_protocol.h"

namespace zazo::zazod {

// The serial rotor command sets, each on its own line or pseudo-terminal.
struct SerialRotorOptions {
  std::optional<SerialWhere> gs232;  // --gs232; none: not served
  Gs232Model gs232_model = Gs232Model::kB;
  std::optional<SerialWhere> easycomm;  // --easycomm
  SerialLineSettings line;              // for serial devices (not pseudo-terminals)
  // A line that sends no target for this long is forgotten (a tracker's
  // tracking ends).
  std::chrono::milliseconds idle{std::chrono::seconds(10)};
  std::string version = "zazod";  // Easycomm's VE answer
};

struct NetworkOptions {
  std::string bind = "127.0.0.1";
  std::uint16_t rotctld_port = 4533;
  std::uint16_t rigctld_port = 4532;
  std::size_t max_clients = 16;  // per server
  std::chrono::milliseconds idle_timeout{std::chrono::minutes(10)};
  // Network threads, each running a loop of its own (0: the number of
  // cores, at most 16).
  unsigned io_threads = 0;
  // How long a network thread keeps polling after its last event before it
  // sleeps (unset: the daemon's default for the machine; zero: never).
  std::optional<std::chrono::microseconds> busy_poll;
  SerialRotorOptions serial;
};

// The two hamlib servers, on the network loops: a rotctld and a
// rigctld server whose sessions reach the driver through `lane`; the rotor
// and radio services (driver thread only) are shared by every session.
// Session ids are unique across both servers. Everything passed in must
// outlive the object; Start and Stop from any one thread at a time.
class HamlibServers {
 public:
  HamlibServers(NetworkLoops& network, DriverLane& lane, RotorService& rotor, RadioService& radio,
                const NetworkOptions& options, Logger& log);

  // Listens on both ports; a failure names the server ("rotctld: ...").
  Status Start();
  // Closes every session (a tracker's departure stops tracking, as any
  // disconnect would) and stops listening.
  void Stop();

  std::uint16_t rotctld_port() const { return rotctld_.port(); }
  std::uint16_t rigctld_port() const { return rigctld_.port(); }
  // The last request each server refused, and from whom.
  const RefusedRequests& refusals() const { return refusals_; }

 private:
  NetworkOptions options_;
  Logger& log_;
  RefusedRequests refusals_;  // before the servers, which tell it
  std::atomic<SessionId> next_session_{1};
  LineServer rotctld_;
  LineServer rigctld_;
};

}  // namespace zazo::zazod

#endif  // ZAZO_HOST_ZAZOD_DAEMON_HAMLIB_SERVERS_H_
