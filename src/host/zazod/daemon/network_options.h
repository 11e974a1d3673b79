#ifndef ZAZO_HOST_ZAZOD_DAEMON_NETWORK_OPTIONS_H_
#define ZAZO_HOST_ZAZOD_DAEMON_NETWORK_OPTIONS_H_

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/zazod/net/peer_allow_list.h"
#include "host/zazod/net/serial_port.h"
#include "host/zazod/serial/serial_command_set.h"

namespace zazo::zazod {

// What the command line says about the servers zazod runs: the hamlib
// servers on the network and the serial rotor command sets.

// One serial rotor command set to serve (--gs232 WHERE, ...).
struct SerialRotorServed {
  const SerialCommandSetKind* set = nullptr;  // a row of SerialCommandSets()
  SerialWhere where;
  std::size_t model = 0;  // of set->models (--gs232-model); 0 when it has none
};

// The serial rotor command sets, each on its own line or pseudo-terminal.
struct SerialRotorOptions {
  std::vector<SerialRotorServed> served;  // in the table's order; empty: none
  SerialLineSettings line;                // for serial devices (not pseudo-terminals)
  // A line that sends no target for this long is forgotten (a tracker's
  // tracking ends).
  std::chrono::milliseconds idle{std::chrono::seconds(10)};
  std::string version = "zazod";  // what a version read answers (Easycomm's VE)

  // The set served with --`option`, or null.
  const SerialRotorServed* Find(std::string_view option) const {
    for (const SerialRotorServed& s : served) {
      if (s.set->option == option) return &s;
    }
    return nullptr;
  }
};

struct NetworkOptions {
  std::string bind = "127.0.0.1";
  std::uint16_t rotctld_port = 4533;
  std::uint16_t rigctld_port = 4532;
  // A second rigctld whose F, f, M, m address the transmitter (an uplink
  // radio of its own, as a second hamlib daemon would serve it); none: off.
  std::optional<std::uint16_t> rigctld_tx_port;
  // Off: a connection tracking the rotor or a radio side owns it, and the
  // others' targets and settings are refused meanwhile.
  bool shared_control = false;
  std::size_t max_clients = 16;  // per server
  std::chrono::milliseconds idle_timeout{std::chrono::minutes(10)};
  // Network threads, each running a loop of its own (0: the number of
  // cores, at most 16).
  unsigned io_threads = 0;
  // How long a network thread keeps polling after its last event before it
  // sleeps (unset: the daemon's default for the machine; zero: never).
  std::optional<std::chrono::microseconds> busy_poll;
  // Clients beyond this machine that rotctld and rigctld take (--allow).
  PeerAllowList allow{};
  SerialRotorOptions serial;
};

}  // namespace zazo::zazod

#endif  // ZAZO_HOST_ZAZOD_DAEMON_NETWORK_OPTIONS_H_
