#include "host/zazod/daemon/daemon_options.h"

#include <CLI/CLI.hpp>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <tuple>
#include <vector>

#include "host/common/version.h"
#include "host/web/request_checks.h"

namespace zazo::zazod {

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
  o.config_dir = default_config_dir;
  o.library = default_library;
  double idle_seconds = 600;
  unsigned busy_poll_us = 0;

  CLI::App app{
      "zazod: the Zelmoor interface board driver as hamlib's rotctld and rigctld.\n"
      "Loads libzazo.so, runs it on the simulated board (default) or the real ISA card,\n"
      "and serves hamlib's NET clients (rotctl -m 2, rigctl -m 2) and Gpredict; on a serial\n"
      "line or a pseudo-terminal it also serves trackers that speak GS-232 or Easycomm II.",
      "zazod"};
  app.add_option("--board", o.board,
                 "sim: the simulated board; isa: the real card (needs I/O port access)")
      ->transform(CLI::CheckedTransformer(
          std::map<std::string, Board>{{"sim", Board::kSim}, {"isa", Board::kIsa}}))
      ->default_str("sim");
  app.set_version_flag("--version", std::string("zazod ") + VersionText());
  // The defaults depend on the environment and the installation, so the
  // help (and the man page made from it) describes them instead.
  app.add_option("--config-dir", o.config_dir,
                 "directory holding zlmdrv.ini (default: $XDG_CONFIG_HOME/zazo, else "
                 "~/.config/zazo)");
  std::string journal_where;
  app.add_option("--journal", journal_where,
                 "the pass journal (SQLite): a file, or off (default: journal.sqlite in the "
                 "--config-dir)");
  app.add_option("--journal-keep", o.journal.keep_days,
                 "days the journal keeps a pass; older ones are deleted (0: keep every pass)")
      ->check(CLI::Range(0, 36500))
      ->capture_default_str();
  app.add_option("--journal-error-deg", o.journal.error_deg,
                 "pointing error above which a pass counts the seconds (degrees)")
      ->check(CLI::Range(0.1, 180.0))
      ->capture_default_str();
  app.add_option("--library", o.library,
                 "the driver library to load (default: the libzazo.so of zazod's own "
                 "installation, or the one built beside it)");
  app.add_option("--bind", o.network.bind, "address both servers listen on")->capture_default_str();
  std::vector<std::string> allow;
  app.add_option("--allow", allow,
                 "networks (CIDR, e.g. 192.168.1.0/24, or single addresses) whose clients "
                 "rotctld and rigctld take besides this machine's own; with a --bind off "
                 "loopback, nobody else can connect")
      ->expected(1, -1);
  app.add_option("--rotctld-port", o.network.rotctld_port,
                 "TCP port of the rotctld server; 0: any free port (see --port-file)")
      ->capture_default_str();
  app.add_option("--rigctld-port", o.network.rigctld_port,
                 "TCP port of the rigctld server; 0: any free port")
      ->capture_default_str();
  app.add_option("--rigctld-tx-port", o.network.rigctld_tx_port,
                 "TCP port of a second rigctld whose F, f, M and m tune the transmitter on its "
                 "own (Gpredict's uplink radio); off unless given; 0: any free port");
  app.add_flag("--shared-control", o.network.shared_control,
               "let any client redirect the rotor and retune the radios while another tracks "
               "them (by default a tracking client owns what it tracks until it stops, leaves "
               "or falls silent; a stop from anyone always works)");
  app.add_option("--port-file", o.port_file,
                 "once every server listens, write its port to this file, one name=port line "
                 "each (rotctld, rigctld, rigctld-tx, http), replaced atomically");
  app.add_option("--max-clients", o.network.max_clients,
                 "connections each server takes at once; more are closed")
      ->check(CLI::Range(1, 1024))
      ->capture_default_str();
  app.add_option("--idle-timeout", idle_seconds,
                 "seconds without a request before a connection is closed (0: never)")
      ->check(CLI::Range(0.0, 1e6))
      ->capture_default_str();
  app.add_option(
         "--io-threads", o.network.io_threads,
         "threads that serve the network clients (0: one per core the process may use, by its "
         "affinity and CPU quota, at most 16); the "
         "driver's calls run on a thread of their own")
      ->check(CLI::Range(0, 64))
      ->capture_default_str();
  auto* busy_poll = app.add_option(
      "--busy-poll-us", busy_poll_us,
      "microseconds a network thread keeps polling after its last request before it sleeps, so "
      "that a client's next request is read without waking it (0: sleep at once; default: 50 "
      "on 4 or more usable cores, else 0)");
  busy_poll->check(CLI::Range(0, 10000));
  app.add_flag("-v,--verbose", o.verbosity,
               "log more: -v every request and its reply, -vv also every driver call and tick "
               "(default: connections and errors)");
  std::string token_file;
  const char* page = "Setup page";
  app.add_option("--http-port", o.web.http_port,
                 "TCP port of the setup page (HTTP and WebSocket); 0: any free port")
      ->group(page)
      ->capture_default_str();
  auto* token = app.add_option("--http-token", o.web.http_token,
                               "secret the page's address must carry (?token=...); 16-128 of "
                               "A-Z a-z 0-9 - _ . ~; required with a --bind other than loopback")
                    ->group(page);
  app.add_option("--http-token-file", token_file,
                 "read the token from the first line of this file (keeps it out of ps)")
      ->group(page)
      ->excludes(token);
  app.add_flag("--relays-off", o.relays_off,
               "switch the card's relays off (the latch at the settings' Port) and exit, "
               "serving nothing: the unit's ExecStopPost, so that a crashed or killed zazod "
               "leaves no motor running");
  if (const char* run = std::getenv("RUNTIME_DIRECTORY"); run != nullptr) o.run_dir = run;
  app.add_option("--run-dir", o.run_dir,
                 "with --board isa, record here the card's Port that zazod holds, so that "
                 "--relays-off after a crash finds the latch the dead zazod left on even when "
                 "the settings moved the board since (default: $RUNTIME_DIRECTORY, set by the "
                 "unit; none: --relays-off uses the settings' Port)");
  app.add_option("--user", o.user,
                 "after opening the board, drop root privileges to this user (with --board isa)");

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
  app.add_option("--sim-az-pot-low", s.azimuth_pot_low,
                 "azimuth pot reading (0-255) at the left end stop")
      ->check(CLI::Range(0, 255))
      ->group(sim)
      ->capture_default_str();
  app.add_option("--sim-az-pot-high", s.azimuth_pot_high,
                 "azimuth pot reading at the right end stop")
      ->check(CLI::Range(0, 255))
      ->group(sim)
      ->capture_default_str();
  app.add_option("--sim-el-pot-low", s.elevation_pot_low, "elevation pot reading at the lower stop")
      ->check(CLI::Range(0, 255))
      ->group(sim)
      ->capture_default_str();
  app.add_option("--sim-el-pot-high", s.elevation_pot_high,
                 "elevation pot reading at the upper stop")
      ->check(CLI::Range(0, 255))
      ->group(sim)
      ->capture_default_str();
  app.add_option("--sim-port-a", s.port_a,
                 "where Port A's bytes go: a file (emptied at start), a FIFO, or 'pty' for a new "
                 "pseudo-terminal whose name is printed")
      ->group(sim);
  app.add_option("--sim-port-b", s.port_b, "the same for Port B")->group(sim);
  app.add_flag("--sim-instant-uart", s.instant_uart,
               "the simulated UARTs send each byte at once instead of taking one character time "
               "of their line per byte (a byte written while one is still on the wire is then "
               "never an overrun)")
      ->group(sim);
  AddSimFaultOptions(app, s.faults, sim);

  std::string gs232_where;
  std::string easycomm_where;
  std::string gs232_model = "B";
  std::string serial_line = "9600,8,N,1";
  double serial_idle = 10;
  const char* serial = "Serial rotor protocols (for trackers that speak only these)";
  CLI::Option* gs232 =
      app.add_option("--gs232", gs232_where,
                     "serve the GS-232A/B command set on WHERE: a serial device (set to "
                     "--serial-line), 'pty' for a new pseudo-terminal whose name is logged, or "
                     "'pty:PATH' for one with a symlink at PATH (removed on exit)")
          ->group(serial);
  app.add_option("--gs232-model", gs232_model,
                 "A or B: answer position reads as the GS-232A does (+0aaa+0eee; hamlib "
                 "rotctl -m 601) or the GS-232B (AZ=aaa  EL=eee; rotctl -m 603)")
      ->check(CLI::IsMember({"A", "B"}, CLI::ignore_case))
      ->group(serial)
      ->capture_default_str();
  CLI::Option* easycomm =
      app.add_option(
             "--easycomm", easycomm_where,
             "serve the Easycomm II command set (hamlib rotctl -m 202) on WHERE, as --gs232")
          ->group(serial);
  app.add_option("--serial-line", serial_line,
                 "BAUD,DATA,PARITY,STOP of the serial devices; hamlib's GS-232 backends use "
                 "9600,8,N,1, its Easycomm ones 19200,8,N,1 (rotctl -s sets another rate)")
      ->group(serial)
      ->capture_default_str();
  app.add_option("--serial-idle", serial_idle,
                 "seconds without a target after which a serial line's tracking ends, and the "
                 "rotor parks after ParkTime (a serial line never disconnects)")
      ->check(CLI::Range(0.1, 1e6))
      ->group(serial)
      ->capture_default_str();

  ParsedOptions result;
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    std::ostringstream out;
    std::ostringstream err;
    // --help and --version end with 0; every command line zazod cannot use
    // with 2, as its own checks below and most tools do (the parser's own
    // codes, 101 to 115, would say nothing a script could use).
    result.exit_code = app.exit(e, out, err) == 0 ? 0 : 2;
    result.out = out.str();
    result.err = err.str();
    return result;
  }
  if (s.azimuth_pot_low >= s.azimuth_pot_high || s.elevation_pot_low >= s.elevation_pot_high) {
    result.exit_code = 2;
    result.err = "zazod: each pot's low end must lie below its high end\n";
    return result;
  }
  if (!o.user.empty() && o.board != Board::kIsa) {
    result.exit_code = 2;
    result.err = "zazod: --user is for --board isa (the simulated board needs no privilege)\n";
    return result;
  }
  if (!token_file.empty()) {
    std::ifstream in(token_file);
    if (!in || !std::getline(in, o.web.http_token)) {
      result.exit_code = 2;
      result.err = "zazod: cannot read the token from " + token_file + "\n";
      return result;
    }
  }
  if (!o.web.http_token.empty() && !web::TokenWellFormed(o.web.http_token)) {
    result.exit_code = 2;
    result.err = "zazod: the page token must be 16 to 128 characters of A-Z a-z 0-9 - _ . ~\n";
    return result;
  }
  if (!web::IsLoopbackAddress(o.network.bind) && o.web.http_token.empty()) {
    // The page changes the driver's settings: off the loopback interface it
    // answers only browsers that know the secret.
    result.exit_code = 2;
    result.err = "zazod: --bind " + o.network.bind +
                 " is not a loopback address; the setup page then needs --http-token\n";
    return result;
  }
  for (const std::string& cidr : allow) {
    if (Status st = o.network.allow.Add(cidr); !st.ok()) {
      result.exit_code = 2;
      result.err = "zazod: " + st.message() + "\n";
      return result;
    }
  }
  if (s.faults.any() && o.board != Board::kSim) {
    result.exit_code = 2;
    result.err = "zazod: --sim-fault and --sim-jam-azimuth are for --board sim\n";
    return result;
  }
  SerialRotorOptions& so = o.network.serial;
  if (Status st = ParseSerialLine(serial_line, &so.line); !st.ok()) {
    result.exit_code = 2;
    result.err = "zazod: " + st.message() + "\n";
    return result;
  }
  for (auto [option, where, out] : {std::tuple{gs232, &gs232_where, &so.gs232},
                                    std::tuple{easycomm, &easycomm_where, &so.easycomm}}) {
    if (option->count() == 0) continue;
    const std::string flag = option->get_name();
    SerialWhere parsed;
    if (Status st = ParseSerialWhere(*where, &parsed); !st.ok()) {
      result.exit_code = 2;
      result.err = "zazod: " + flag + ": " + st.message() + "\n";
      return result;
    }
    *out = parsed;
  }
  if (so.gs232 && so.easycomm && !so.gs232->path.empty() && so.gs232->path == so.easycomm->path) {
    result.exit_code = 2;
    result.err = "zazod: --gs232 and --easycomm cannot share " + so.gs232->path +
                 ": each command set needs its own line\n";
    return result;
  }
  ParseGs232Model(gs232_model, &so.gs232_model);
  so.idle = std::chrono::milliseconds(static_cast<long long>(serial_idle * 1000));
  so.version = std::string("zazod ") + VersionText();
  o.network.idle_timeout = std::chrono::milliseconds(static_cast<long long>(idle_seconds * 1000));
  if (busy_poll->count() > 0) o.network.busy_poll = std::chrono::microseconds(busy_poll_us);
  if (journal_where == "off") {
    o.journal.enabled = false;
  } else {
    o.journal.path = journal_where.empty() ? o.config_dir + "/journal.sqlite" : journal_where;
  }
  result.options = o;
  return result;
}

}  // namespace zazo::zazod
