/*
 * Runs the hamlib network servers and ties their sessions to the driver. The constructor gives
 * each LineServer a factory that builds a session per client around the shared lane and services.
 * Start installs the refusal listener, opens the ports in turn and logs what is listening; Stop
 * closes the servers again. The transmit server exists only when its port was configured, so code
 * that touches it checks the pointer first.
 */
#include "host/zazod/daemon/hamlib_servers.h"

#include "host/web/request_checks.h"
#include "host/zazod/hamlib/rigctld_protocol.h"
#include "host/zazod/hamlib/rotctld_protocol.h"

namespace zazo::zazod {
namespace {

LineServerOptions ServerOptions(const char* name, const NetworkOptions& o,
                                ProtocolMetrics* metrics) {
  LineServerOptions s;
  s.metrics = metrics;
  s.name = name;
  s.max_clients = o.max_clients;
  s.idle_timeout = o.idle_timeout;
  s.allow = o.allow;
  return s;
}

}  // namespace

HamlibServers::HamlibServers(NetworkLoops& network, DriverLane& lane, RotorService& rotor,
                             RadioService& radio, const NetworkOptions& options,
                             SessionIds& session_ids, Logger& log, ProtocolMetrics* rotctld_metrics,
                             ProtocolMetrics* rigctld_metrics)
    : options_(options),
      log_(log),
      rotctld_(
          network, ServerOptions("rotctld", options, rotctld_metrics),
          [&lane, &rotor, &session_ids](const std::string& peer) {
            // The factory keeps references to the lane, the rotor service and the id sequence, and
            // uses them for each new client, long after the constructor has returned.
            return std::make_unique<RotctldSession>(lane, rotor, session_ids.Next(),
                                                    "rotctld " + peer);
          },
          log),
      rigctld_(
          network, ServerOptions("rigctld", options, rigctld_metrics),
          [this, &lane, &radio, &session_ids](const std::string& peer) {
            // This factory reaches the logger through the member, so it captures this; the object
            // must stay at one address while its servers live.
            return std::make_unique<RigctldSession>(lane, radio, log_, RadioSide::kReceive,
                                                    session_ids.Next(), "rigctld " + peer);
          },
          log) {
  // The transmit server shares the rigctld metrics, so requests to either rigctld add to the same
  // counts; its sessions differ in the radio side they address and in their label.
  if (options.rigctld_tx_port) {
    rigctld_tx_ = std::make_unique<LineServer>(
        network, ServerOptions("rigctld-tx", options, rigctld_metrics),
        [this, &lane, &radio, &session_ids](const std::string& peer) {
          return std::make_unique<RigctldSession>(lane, radio, log_, RadioSide::kTransmit,
                                                  session_ids.Next(), "rigctld-tx " + peer);
        },
        log);
  }
}

Status HamlibServers::Start() {
  // One listener serves all the servers and tells them apart by the name each passes in. It writes
  // to refusals_, which is declared before the servers and so is destroyed after them.
  const auto record = [this](std::string_view server, const std::string& client,
                             std::string_view request, int code, std::string_view reason) {
    refusals_.Record(server, client, request, code, reason);
  };
  // The listeners go in before any port opens, so that a refusal from the very first client is
  // recorded too.
  rotctld_.set_refusal_listener(record);
  rigctld_.set_refusal_listener(record);
  if (rigctld_tx_) rigctld_tx_->set_refusal_listener(record);
  if (Status s = rotctld_.Listen(options_.bind, options_.rotctld_port); !s.ok()) {
    return s.WithPrefix("rotctld: ");
  }
  // A failure from here on also stops the servers already listening, so a failed Start does not
  // leave part of the set running.
  if (Status s = rigctld_.Listen(options_.bind, options_.rigctld_port); !s.ok()) {
    rotctld_.Stop();
    return s.WithPrefix("rigctld: ");
  }
  if (rigctld_tx_) {
    // The optional port holds a value here, because rigctld_tx_ is created only when it does and
    // options_ is a copy of the same options.
    if (Status s = rigctld_tx_->Listen(options_.bind, *options_.rigctld_tx_port); !s.ok()) {
      rotctld_.Stop();
      rigctld_.Stop();
      return s.WithPrefix("rigctld-tx: ");
    }
  }
  // The ports come from the servers rather than the options, since a configured port of 0 lets the
  // system pick the number.
  log_.Line(Severity::kNotice,
            "rotctld listening on " + options_.bind + ":" + std::to_string(rotctld_.port()) +
                ", rigctld on " + options_.bind + ":" + std::to_string(rigctld_.port()) +
                (rigctld_tx_ ? ", the transmitter's rigctld on " + options_.bind + ":" +
                                   std::to_string(rigctld_tx_->port())
                             : std::string()) +
                (options_.shared_control ? "; shared control: any client may redirect"
                                         : "; a tracking client owns what it tracks"));
  // A bind address off the loopback only draws a warning; Start still succeeds.
  if (!web::IsLoopbackAddress(options_.bind)) {
    // The protocols have no password: whoever may connect can move the
    // rotor and key the radios.
    log_.Line(Severity::kWarning,
              "rotctld and rigctld listen on " + options_.bind +
                  ", off this machine's loopback; they take clients from this machine" +
                  (options_.allow.empty() ? std::string(" only (--allow lists others)")
                                          : " and from " + options_.allow.Describe()) +
                  ", with no password");
  }
  return Status::Ok();
}

void HamlibServers::Stop() {
  rotctld_.Stop();
  rigctld_.Stop();
  if (rigctld_tx_) rigctld_tx_->Stop();
}

}  // namespace zazo::zazod
