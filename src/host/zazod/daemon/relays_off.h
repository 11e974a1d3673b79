#ifndef ZAZO_HOST_ZAZOD_DAEMON_RELAYS_OFF_H_
#define ZAZO_HOST_ZAZOD_DAEMON_RELAYS_OFF_H_

#include "host/common/logger.h"
#include "host/linux/isa_ports.h"
#include "host/zazod/daemon/daemon_options.h"
#include "platform/status.h"

namespace zazo::zazod {

// `zazod --relays-off`: what the service manager runs after zazod has
// ended, however it ended (ExecStopPost). On the card (--board isa) it
// opens the four ports at the settings file's Port, writes the latch with
// every relay off, and closes them: a zazod that crashed, was killed or was
// stopped by the watchdog leaves no motor running. It loads no driver and
// starts no thread. On the simulated board there is nothing to do: its
// relays ended with the process. Logs one line either way; a failure (no
// port access) says why.
Status SwitchRelaysOff(const DaemonOptions& options, Logger& log,
                       PortPrimitives primitives = RealPortPrimitives());

}  // namespace zazo::zazod

#endif  // ZAZO_HOST_ZAZOD_DAEMON_RELAYS_OFF_H_
