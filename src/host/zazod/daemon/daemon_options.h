#ifndef ZAZO_HOST_ZAZOD_DAEMON_DAEMON_OPTIONS_H_
#define ZAZO_HOST_ZAZOD_DAEMON_DAEMON_OPTIONS_H_

#include <optional>
#include <string>

#include "host/zazod/daemon/network_options.h"
#include "host/zazod/daemon/sim_faults.h"
#include "host/zazod/journal/journal_writer.h"

namespace zazo::zazod {

// The simulated board's knobs on the command line.
struct SimOptions {
  double azimuth_speed = 6.0;    // degrees per second
  double elevation_speed = 3.0;  // degrees per second
  int azimuth_pot_low = 0;       // A/D counts at the azimuth's mechanical ends
  int azimuth_pot_high = 255;
  int elevation_pot_low = 0;  // ... and the elevation's
  int elevation_pot_high = 255;
  std::string port_a;  // where Port A's bytes go: a file, a FIFO or "pty"; empty: nowhere
  std::string port_b;
  // Each UART byte takes its character time on the wire (false), or leaves
  // at once, as the simulator did before it timed the wire (true).
  bool instant_uart = false;
  SimFaultOptions faults;
};

// The setup page (src/host/web), on the same --bind address.
struct WebOptions {
  std::uint16_t http_port = 8073;  // 0: any free port (logged)
  std::string http_token;          // required when --bind is not loopback
};

// Which board the driver runs on (--board).
enum class Board {
  kSim,  // "sim": the simulated board
  kIsa,  // "isa": the real card, through its I/O ports
};

struct DaemonOptions {
  NetworkOptions network;
  WebOptions web;
  Board board = Board::kSim;
  std::string config_dir;  // resolved: never empty after parsing
  std::string library;     // libzazo.so to load
  std::string user;        // drop to this user once the board is open
  std::string port_file;   // where to write the ports listened on; empty: nowhere
  int verbosity = 0;       // -v: requests and replies; -vv: also driver calls and ticks
  // --relays-off: switch the board's relays off and exit (SwitchRelaysOff),
  // for the service manager to run after zazod has ended.
  bool relays_off = false;
  // Where zazod records the card's Port it holds (RecordHeldPort), for
  // --relays-off after a crash; empty: not recorded. $RUNTIME_DIRECTORY
  // (the unit's RuntimeDirectory) unless --run-dir is given.
  std::string run_dir;
  SimOptions sim;
  JournalOptions journal;  // path resolved: journal.sqlite in config_dir unless given
};

// The outcome of parsing a command line: options to run with, or an exit
// code with the text to print (help on stdout, errors on stderr).
struct ParsedOptions {
  std::optional<DaemonOptions> options;
  int exit_code = 0;
  std::string out;
  std::string err;
};

// Parses zazod's command line. `default_config_dir` and `default_library`
// stand in when the options are not given.
ParsedOptions ParseDaemonOptions(int argc, const char* const* argv,
                                 const std::string& default_config_dir,
                                 const std::string& default_library);

// $XDG_CONFIG_HOME/zazo, else $HOME/.config/zazo, else ./zazo.
std::string DefaultConfigDir();

}  // namespace zazo::zazod

#endif  // ZAZO_HOST_ZAZOD_DAEMON_DAEMON_OPTIONS_H_
