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

std::unique_ptr<SerialServer> MakeSerialServer(boost::asio::io_context& io, const char* name,
                                               const SerialWhere& where, SerialCommandSet set,
                                               const SerialRotorOptions& o, RotorService& rotor,
                                               SessionId& next_session, Logger& log) {
  SerialServerOptions s;
  s.name = name;
  s.where = where;
  s.line = o.line;
  return std::make_unique<SerialServer>(
      io, s,
      [&rotor, &next_session, set, o] {
        return std::make_unique<SerialRotorSession>(rotor, next_session++, set, o.idle, o.version);
      },
      log);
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
          [this] { return std::make_unique<RigctldSession>(radio_, log_); }, log) {
  const SerialRotorOptions& serial = options.serial;
  if (serial.gs232) {
    gs232_ = MakeSerialServer(io, "GS-232", *serial.gs232,
                              serial.gs232_model == Gs232Model::kA ? SerialCommandSet::kGs232A
                                                                   : SerialCommandSet::kGs232B,
                              serial, rotor_, next_session_, log);
  }
  if (serial.easycomm) {
    easycomm_ = MakeSerialServer(io, "Easycomm", *serial.easycomm, SerialCommandSet::kEasycomm,
                                 serial, rotor_, next_session_, log);
  }
}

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
  for (SerialServer* serial : {gs232_.get(), easycomm_.get()}) {
    if (serial == nullptr) continue;
    if (Status s = serial->Start(); !s.ok()) {
      Stop();
      return Status::Error(s.code(),
                           (serial == gs232_.get() ? "--gs232: " : "--easycomm: ") + s.message());
    }
  }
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
  if (gs232_) gs232_->Stop();
  if (easycomm_) easycomm_->Stop();
}

}  // namespace zazo::zazod
