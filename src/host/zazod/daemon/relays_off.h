#ifndef ZAZO_HOST_ZAZOD_DAEMON_RELAYS_OFF_H_
#define ZAZO_HOST_ZAZOD_DAEMON_RELAYS_OFF_H_

#include <cstdint>
#include <string>

#include "host/common/logger.h"
#include "host/linux/isa_ports.h"
#include "host/zazod/daemon/daemon_options.h"
#include "platform/status.h"

namespace zazo::zazod {

// `zazod --relays-off`: what the service manager runs after zazod has
// ended, however it ended (ExecStopPost). On the card (--board isa) it
// opens the four ports, writes the latch with every relay off, and closes
// them: a zazod that crashed, was killed or was stopped by the watchdog
// leaves no motor running. The ports are the ones the dead zazod held, as
// it recorded them in options.run_dir (RecordHeldPort); without a record,
// the settings file's Port. It loads no driver and starts no thread. On the
// simulated board there is nothing to do: its relays ended with the
// process. Logs one line either way; a failure (no port access) says why.
Status SwitchRelaysOff(const DaemonOptions& options, Logger& log,
                       PortPrimitives primitives = RealPortPrimitives());

// The record of the card's Port a running zazod holds: "Port=3E0\n" in
// `run_dir`/card-port, replaced atomically. zazod writes it once it has
// the ports and leaves it when it ends, so that --relays-off finds the latch
// that was in use even after a saved Port move the daemon never made.
std::string HeldPortPath(const std::string& run_dir);
Status RecordHeldPort(const std::string& run_dir, std::uint16_t base);

}  // namespace zazo::zazod

#endif  // ZAZO_HOST_ZAZOD_DAEMON_RELAYS_OFF_H_
