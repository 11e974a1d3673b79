#include "host/zazod/daemon/hamlib_servers.h"

#include "host/zazod/hamlib/rigctld_protocol.h"
#include "host/zazod/hamlib/rotctld_protocol.h"

namespace zazo::zazod {
namespace {

LineServerOptions ServerOptions(const char* name, const NetworkOptions& o) {
  LineServerOptions s;
  s.name = name;
  s.max_clients = o.max_clients;
  s.idle_timeout = o.idle_timeout;
  return s;
}

}  // namespace

HamlibServers::HamlibServers(boost::asio::io_context& io, DriverPort& driver,
                             const RotorConfig& rotor, const NetworkOptions& options, Logger& log)
    : options_(options),
      log_(log),
      rotor_(driver, rotor, log),
      radio_(driver, log),
      rotctld_(
          io, ServerOptions("rotctld", options),
          [this] { return std::make_unique<RotctldSession>(rotor_, next_session_++); }, log),
      rigctld_(
          io, ServerOptions("rigctld", options),
          [this] { return std::make_unique<RigctldSession>(radio_, log_); }, log) {}

Status HamlibServers::Start() {
  if (Status s = rotctld_.Listen(options_.bind, options_.rotctld_port); !s.ok()) {
    return Status::Error(s.code(), "rotctld: " + s.message());
  }
  if (Status s = rigctld_.Listen(options_.bind, options_.rigctld_port); !s.ok()) {
    rotctld_.Stop();
    return Status::Error(s.code(), "rigctld: " + s.message());
  }
  log_.Line("rotctld listening on " + options_.bind + ":" + std::to_string(rotctld_.port()) +
            ", rigctld on " + options_.bind + ":" + std::to_string(rigctld_.port()));
  return Status::Ok();
}

void HamlibServers::BeforeDriverReload() {
  rotor_.EndForReload();
  radio_.Close();
}

void HamlibServers::AfterDriverReload(const RotorConfig& rotor) { rotor_.set_config(rotor); }

void HamlibServers::Stop() {
  rotctld_.Stop();
  rigctld_.Stop();
}

}  // namespace zazo::zazod
