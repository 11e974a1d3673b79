#ifndef ZAZO_HOST_ZAZOD_DAEMON_HAMLIB_SERVERS_H_
#define ZAZO_HOST_ZAZOD_DAEMON_HAMLIB_SERVERS_H_

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

#include "host/zazod/daemon/logger.h"
#include "host/zazod/driver/driver_port.h"
#include "host/zazod/driver/radio_service.h"
#include "host/zazod/driver/rotor_service.h"
#include "host/zazod/net/boost_asio.h"
#include "host/zazod/net/line_server.h"

namespace zazo::zazod {

struct NetworkOptions {
  std::string bind = "127.0.0.1";
  std::uint16_t rotctld_port = 4533;
  std::uint16_t rigctld_port = 4532;
  std::size_t max_clients = 16;  // per server
  std::chrono::milliseconds idle_timeout{std::chrono::minutes(10)};
};

// The two hamlib servers over one driver, on one io_context: the rotor and
// radio services shared by every session, a rotctld and a rigctld server.
// Host loop only; the driver must outlive the object.
class HamlibServers {
 public:
  HamlibServers(boost::asio::io_context& io, DriverPort& driver, const RotorConfig& rotor,
                const NetworkOptions& options, Logger& log);

  // Listens on both ports; a failure names the server ("rotctld: ...").
  Status Start();
  // Closes every session (a tracker's departure stops tracking, as any
  // disconnect would) and stops listening.
  void Stop();

  std::uint16_t rotctld_port() const { return rotctld_.port(); }
  std::uint16_t rigctld_port() const { return rigctld_.port(); }
  RotorService& rotor() { return rotor_; }

  // Around a reload of the driver, with every connection kept: before it,
  // tracking ends and the radios close; after it, the rotor's settings are
  // those read anew.
  void BeforeDriverReload();
  void AfterDriverReload(const RotorConfig& rotor);

 private:
  NetworkOptions options_;
  Logger& log_;
  RotorService rotor_;
  RadioService radio_;
  SessionId next_session_ = 1;
  LineServer rotctld_;
  LineServer rigctld_;
};

}  // namespace zazo::zazod

#endif  // ZAZO_HOST_ZAZOD_DAEMON_HAMLIB_SERVERS_H_
