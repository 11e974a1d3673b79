/*
 * Turns the environment and command line into either a complete set of options or an exit code
 * with text to print. Each registered option writes directly into a local structure that already
 * holds the defaults, and range checks run during parsing. Rules that span several options are
 * checked afterwards. The result receives its options only at the very end, so a caller can take
 * their absence to mean that the daemon must not start.
 */
#include "host/zazod/daemon_options.h"

#include <cstdlib>
#include <sstream>

#include <CLI/CLI.hpp>

namespace zazo::zazod {

// A relative XDG_CONFIG_HOME is ignored, as the XDG convention requires, and HOME is tried next:
// /home/op gives /home/op/.config/zazo. With neither usable, the result is relative to the working
// directory.
std::string DefaultConfigDir() {
  const char* xdg = std::getenv("XDG_CONFIG_HOME");
  if (xdg != nullptr && *xdg == '/') return std::string(xdg) + "/zazo";
  const char* home = std::getenv("HOME");
  if (home != nullptr && *home != '\0') return std::string(home) + "/.config/zazo";
  return "zazo";
}

ParsedOptions ParseDaemonOptions(int argc, const char* const* argv,
                                 const std::string& default_config_dir,
                                 const std::string& default_library) {
  DaemonOptions o;
  // Defaults must be in place before the options are registered, because capture_default_str
  // copies the current value into the help text at that moment.
  o.config_dir = default_config_dir;
  o.library = default_library;
  // Kept in seconds as a double so that fractions are accepted; converted to milliseconds once
  // parsing has succeeded.
  double idle_seconds = 600;

  CLI::App app{
      "zazod: the Zelmoor interface board driver as hamlib's rotctld and rigctld.\n"
      "Loads libzazo.so, runs it on the simulated board (default) or the real ISA card,\n"
      "and serves hamlib's NET clients (rotctl -m 2, rigctl -m 2) and Gpredict.",
      "zazod"};
  app.add_option("--board", o.board, "sim: the simulated board; isa: the real card (needs I/O port access)")
      ->check(CLI::IsMember({"sim", "isa"}))
      ->capture_default_str();
  app.add_option("--config-dir", o.config_dir, "directory holding zlmdrv.ini")
      ->capture_default_str();
  app.add_option("--library", o.library, "the driver library to load")->capture_default_str();
  app.add_option("--bind", o.network.bind, "address both servers listen on")
      ->capture_default_str();
  app.add_option("--rotctld-port", o.network.rotctld_port, "TCP port of the rotctld server")
      ->capture_default_str();
  app.add_option("--rigctld-port", o.network.rigctld_port, "TCP port of the rigctld server")
      ->capture_default_str();
  app.add_option("--max-clients", o.network.max_clients,
                 "connections each server takes at once; more are closed")
      ->check(CLI::Range(1, 1024))
      ->capture_default_str();
  app.add_option("--idle-timeout", idle_seconds,
                 "seconds without a request before a connection is closed (0: never)")
      ->check(CLI::Range(0.0, 1e6))
      ->capture_default_str();
  app.add_option("--user", o.user,
                 "after opening the board, drop root privileges to this user (with --board isa)");

  // A reference into o, so the values parsed below are part of the final copy into the result.
  SimOptions& s = o.sim;
  const char* sim = "Simulated board (--board sim)";
  app.add_option("--sim-az-speed", s.azimuth_speed, "azimuth motor speed, degrees per second")
      ->check(CLI::Range(0.1, 1000.0))
      ->group(sim)
      ->capture_default_str();
  app.add_option("--sim-el-speed", s.elevation_speed, "elevation motor speed, degrees per second")
      ->check(CLI::Range(0.1, 1000.0))
      ->group(sim)
      ->capture_default_str();
  app.add_option("--sim-az-pot-low", s.azimuth_pot_low, "azimuth pot reading (0-255) at the left end stop")
      ->check(CLI::Range(0, 255))
      ->group(sim)
      ->capture_default_str();
  app.add_option("--sim-az-pot-high", s.azimuth_pot_high, "azimuth pot reading at the right end stop")
      ->check(CLI::Range(0, 255))
      ->group(sim)
      ->capture_default_str();
  app.add_option("--sim-el-pot-low", s.elevation_pot_low, "elevation pot reading at the lower stop")
      ->check(CLI::Range(0, 255))
      ->group(sim)
      ->capture_default_str();
  app.add_option("--sim-el-pot-high", s.elevation_pot_high, "elevation pot reading at the upper stop")
      ->check(CLI::Range(0, 255))
      ->group(sim)
      ->capture_default_str();
  app.add_option("--sim-port-a", s.port_a,
                 "where Port A's bytes go: a file (emptied at start), a FIFO, or 'pty' for a new "
                 "pseudo-terminal whose name is printed")
      ->group(sim);
  app.add_option("--sim-port-b", s.port_b, "the same for Port B")->group(sim);
  AddSimFaultOptions(app, s.faults, sim);

  ParsedOptions result;
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    // CLI11 also reports a help request by throwing, with exit code 0. Collecting its text in
    // streams leaves the printing to the caller.
    std::ostringstream out;
    std::ostringstream err;
    result.exit_code = app.exit(e, out, err);
    result.out = out.str();
    result.err = err.str();
    return result;
  }
  // The range checks above see one value at a time, so the order of a pair is checked here. Equal
  // ends are refused too: 20 and 20 would leave no span. This applies to either board.
  if (s.azimuth_pot_low >= s.azimuth_pot_high || s.elevation_pot_low >= s.elevation_pot_high) {
    result.exit_code = 2;
    result.err = "zazod: each pot's low end must lie below its high end\n";
    return result;
  }
  if (!o.user.empty() && o.board != "isa") {
    result.exit_code = 2;
    result.err = "zazod: --user is for --board isa (the simulated board needs no privilege)\n";
    return result;
  }
  if (s.faults.any() && o.board != "sim") {
    result.exit_code = 2;
    result.err = "zazod: --sim-fault and --sim-jam-azimuth are for --board sim\n";
    return result;
  }
  // 2.5 seconds becomes 2500 ms; the upper limit of 1e6 seconds becomes 1e9 ms, well within long
  // long.
  o.network.idle_timeout = std::chrono::milliseconds(static_cast<long long>(idle_seconds * 1000));
  result.options = o;
  return result;
}

}  // namespace zazo::zazod
