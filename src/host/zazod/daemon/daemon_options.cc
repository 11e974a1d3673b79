/*
 * Turns zazod's command line into a DaemonOptions, or into an exit code with the text to print.
 * ParseDaemonOptions fills in the defaults, lets three Add functions register options with CLI11,
 * runs the parser, and then calls Resolve for what the parser cannot judge alone. The registered
 * options hold references into a DaemonOptions and an Unresolved, so parsing writes straight into
 * those two objects. Resolve then checks values against each other and converts the Unresolved
 * ones, passing the serial part to ResolveSerial. The order is fixed: defaults before
 * registration, registration before parsing, parsing before Resolve.
 */
#include "host/zazod/daemon/daemon_options.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <fstream>
#include <map>
#include <span>
#include <sstream>
#include <vector>

#include "host/common/version.h"
#include "host/web/request_checks.h"
#include "host/zazod/serial/serial_command_sets.h"

namespace zazo::zazod {

std::string DefaultConfigDir() {
  const char* xdg = std::getenv("XDG_CONFIG_HOME");
  // A relative value counts as unset, as the XDG rules ask. With XDG_CONFIG_HOME=conf and
  // HOME=/home/op the result is /home/op/.config/zazo.
  if (xdg != nullptr && *xdg == '/') return std::string(xdg) + "/zazo";
  const char* home = std::getenv("HOME");
  if (home != nullptr && *home != '\0') return std::string(home) + "/.config/zazo";
  // Relative, so it depends on the directory zazod is started in.
  return "zazo";
}

namespace {

// What the command line gives in a form still to be checked or turned into
// options, once the parser has run.
struct Unresolved {
  // Seconds as typed, fractions allowed; Resolve turns them into milliseconds, 600 into 600000.
  double idle_seconds = 600;
  unsigned busy_poll_us = 0;
  // Owned by the CLI::App and kept for its count(), which tells an explicit --busy-poll-us 0 from
  // the option not being given. The value alone is 0 in both cases.
  CLI::Option* busy_poll = nullptr;
  std::vector<std::string> allow;
  std::string token_file;
  std::string journal_where;
  std::string serial_line = "9600,8,N,1";
  double serial_idle = 10;
  // One of each per row of SerialCommandSets().
  std::vector<CLI::Option*> serial_options;
  // The parser writes into these elements by reference, so the vector must keep its size once the
  // options are registered.
  std::vector<std::string> serial_wheres;
  // Holds the default model's name until the parser overwrites it, and stays empty for a set
  // without models.
  std::vector<std::string> serial_models;
};

// The end of parsing without options: `out` for stdout, `err` for stderr.
ParsedOptions Exit(int code, std::string out, std::string err) {
  // `options` stays empty, which tells the caller to print and exit instead of running.
  ParsedOptions result;
  result.exit_code = code;
  result.out = std::move(out);
  result.err = std::move(err);
  return result;
}

Status Refusal(std::string why) { return Status::InvalidArgument(std::move(why)); }

// Values usable as parsed bind directly to `o`; those that depend on another option or need
// converting bind to `u`. capture_default_str() takes the field's value at the time of the call
// for the help text, so defaults must be in place before this runs.
void AddGeneralOptions(CLI::App& app, DaemonOptions& o, Unresolved& u) {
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
  // Kept as text because its default lies in --config-dir, which may come later on the command
  // line.
  app.add_option("--journal", u.journal_where,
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
  app.add_option("--allow", u.allow,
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
  app.add_option("--idle-timeout", u.idle_seconds,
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
  u.busy_poll = app.add_option(
      "--busy-poll-us", u.busy_poll_us,
      "microseconds a network thread keeps polling after its last request before it sleeps, so "
      "that a client's next request is read without waking it (0: sleep at once; default: 50 "
      "on 4 or more usable cores, else 0)");
  u.busy_poll->check(CLI::Range(0, 10000));
  // Bound to an int, the flag counts its occurrences: -v gives 1, -vv gives 2.
  app.add_flag("-v,--verbose", o.verbosity,
               "log more: -v every request and its reply, -vv also every driver call and tick "
               "(default: connections and errors)");
  const char* page = "Setup page";
  app.add_option("--http-port", o.web.http_port,
                 "TCP port of the setup page (HTTP and WebSocket); 0: any free port")
      ->group(page)
      ->capture_default_str();
  // The pointer is needed so that --http-token-file can exclude this option. Giving both is a
  // parse error in either order, so Resolve never has to choose between two tokens.
  auto* token = app.add_option("--http-token", o.web.http_token,
                               "secret the page's address must carry (?token=...); 16-128 of "
                               "A-Z a-z 0-9 - _ . ~; required with a --bind other than loopback")
                    ->group(page);
  app.add_option("--http-token-file", u.token_file,
                 "read the token from the first line of this file (keeps it out of ps)")
      ->group(page)
      ->excludes(token);
  app.add_flag("--relays-off", o.relays_off,
               "switch the card's relays off (the latch at the settings' Port) and exit, "
               "serving nothing: the unit's ExecStopPost, so that a crashed or killed zazod "
               "leaves no motor running");
  // Set before parsing, so the environment supplies the default and an explicit --run-dir
  // overwrites it.
  if (const char* run = std::getenv("RUNTIME_DIRECTORY"); run != nullptr) o.run_dir = run;
  app.add_option("--run-dir", o.run_dir,
                 "with --board isa, record here the card's Port that zazod holds, so that "
                 "--relays-off after a crash finds the latch the dead zazod left on even when "
                 "the settings moved the board since (default: $RUNTIME_DIRECTORY, set by the "
                 "unit; none: --relays-off uses the settings' Port)");
  app.add_option("--user", o.user,
                 "after opening the board, drop root privileges to this user (with --board isa)");
}

// Each check here sees one value only, so --sim-az-pot-low 200 passes even when the high end is
// 100; Resolve compares the pairs. The defaults shown in the help are the initial values in
// SimOptions.
void AddSimOptions(CLI::App& app, SimOptions& s) {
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
  // Joins the fault options to the same help group. Resolve refuses them when the board is not the
  // simulated one.
  AddSimFaultOptions(app, s.faults, sim);
}

// One --OPTION WHERE per command set, and its --OPTION-model where it has
// models; then what every serial line shares.
void AddSerialOptions(CLI::App& app, Unresolved& u) {
  const char* serial = "Serial rotor protocols (for trackers that speak only these)";
  const auto sets = SerialCommandSets();
  // Both vectors get their full size before the loop, because add_option keeps references to their
  // elements. Growing them inside the loop could move the strings and leave earlier options
  // writing to freed memory. Index i means the same command set in these vectors, in
  // serial_options and in SerialCommandSets().
  u.serial_wheres.resize(sets.size());
  u.serial_models.resize(sets.size());
  std::string first;  // the first set's option, which explains WHERE
  for (std::size_t i = 0; i < sets.size(); ++i) {
    const SerialCommandSetKind& set = *sets[i];
    const std::string option = "--" + std::string(set.option);
    const std::string where =
        first.empty() ? ": a serial device (set to --serial-line), 'pty' for a new "
                        "pseudo-terminal whose name is logged, or 'pty:PATH' for one with a "
                        "symlink at PATH (removed on exit)"
                      : ", as " + first;
    // Only the first option's help spells out what WHERE may be; the later ones say ", as " and
    // that option's name.
    if (first.empty()) first = option;
    u.serial_options.push_back(
        app.add_option(option, u.serial_wheres[i],
                       "serve " + std::string(set.summary) + " on WHERE" + where)
            ->group(serial));
    // serial_options already has its entry for this set, so skipping the model option does not
    // shift the indexes.
    if (set.models.empty()) continue;
    // Preset before registration, so the help shows the default and ModelIndex finds a valid name
    // when the option is not given.
    u.serial_models[i] = std::string(set.models[set.default_model]);
    app.add_option(option + "-model", u.serial_models[i], std::string(set.model_help))
        ->check(CLI::IsMember(std::vector<std::string>(set.models.begin(), set.models.end()),
                              CLI::ignore_case))
        ->group(serial)
        ->capture_default_str();
  }
  app.add_option("--serial-line", u.serial_line,
                 "BAUD,DATA,PARITY,STOP of the serial devices; hamlib's GS-232 backends use "
                 "9600,8,N,1, its Easycomm ones 19200,8,N,1 (rotctl -s sets another rate)")
      ->group(serial)
      ->capture_default_str();
  app.add_option("--serial-idle", u.serial_idle,
                 "seconds without a target after which a serial line's tracking ends, and the "
                 "rotor parks after ParkTime (a serial line never disconnects)")
      ->check(CLI::Range(0.1, 1e6))
      ->group(serial)
      ->capture_default_str();
}

// The index of `text` among `models`, in any case.
std::size_t ModelIndex(std::span<const std::string_view> models, const std::string& text) {
  for (std::size_t i = 0; i < models.size(); ++i) {
    // The sizes are compared first because this form of std::equal reads text.size() characters
    // from the model's name and would run past the end of a shorter one.
    if (models[i].size() == text.size() &&
        std::equal(text.begin(), text.end(), models[i].begin(), [](char a, char b) {
          // tolower is undefined for negative values other than EOF, which a plain char above 127
          // can be; hence the casts.
          return std::tolower(static_cast<unsigned char>(a)) ==
                 std::tolower(static_cast<unsigned char>(b));
        })) {
      return i;
    }
  }
  return 0;  // the parser checked it is one of them
}

Status ResolveSerial(const Unresolved& u, SerialRotorOptions& so) {
  // Parsed even when no serial option was given, so a malformed --serial-line is refused
  // regardless.
  if (Status st = ParseSerialLine(u.serial_line, &so.line); !st.ok()) return st;
  const auto sets = SerialCommandSets();
  for (std::size_t i = 0; i < sets.size(); ++i) {
    // A set is served only if its option appeared on the command line; giving just its -model
    // option does not start it.
    if (u.serial_options[i]->count() == 0) continue;
    SerialRotorServed served;
    served.set = sets[i];
    if (Status st = ParseSerialWhere(u.serial_wheres[i], &served.where); !st.ok()) {
      return st.WithPrefix(u.serial_options[i]->get_name() + ": ");
    }
    if (!sets[i]->models.empty()) served.model = ModelIndex(sets[i]->models, u.serial_models[i]);
    // Compares with the sets accepted so far, which covers each pair once. An empty path names no
    // particular line, so several sets may have one.
    for (const SerialRotorServed& other : so.served) {
      if (!served.where.path.empty() && served.where.path == other.where.path) {
        return Refusal("--" + std::string(other.set->option) + " and --" +
                       std::string(served.set->option) + " cannot share " + served.where.path +
                       ": each command set needs its own line");
      }
    }
    so.served.push_back(served);
  }
  // The parser's range of 0.1 to 1e6 seconds gives 100 to 1000000000 ms, so the cast can neither
  // reach zero nor overflow.
  so.idle = std::chrono::milliseconds(static_cast<long long>(u.serial_idle * 1000));
  so.version = std::string("zazod ") + VersionText();
  return Status::Ok();
}

// The checks the parser cannot make, and the options that need more than a
// parse; fails with the reason.
Status Resolve(const Unresolved& u, DaemonOptions& o) {
  const SimOptions& s = o.sim;
  // Equal ends are refused too: 100 and 100 would leave the pot no travel. The check applies
  // whichever board is chosen.
  if (s.azimuth_pot_low >= s.azimuth_pot_high || s.elevation_pot_low >= s.elevation_pot_high) {
    return Refusal("each pot's low end must lie below its high end");
  }
  if (!o.user.empty() && o.board != Board::kIsa) {
    return Refusal("--user is for --board isa (the simulated board needs no privilege)");
  }
  // Must come before the two token checks below, so that a token from a file meets the same rules
  // as one from the command line.
  if (!u.token_file.empty()) {
    std::ifstream in(u.token_file);
    // An empty file fails in getline and is refused like one that cannot be opened.
    if (!in || !std::getline(in, o.web.http_token)) {
      return Refusal("cannot read the token from " + u.token_file);
    }
  }
  // An empty token passes here, since it means none was given; the next check decides whether one
  // is required.
  if (!o.web.http_token.empty() && !web::TokenWellFormed(o.web.http_token)) {
    return Refusal("the page token must be 16 to 128 characters of A-Z a-z 0-9 - _ . ~");
  }
  if (!web::IsLoopbackAddress(o.network.bind) && o.web.http_token.empty()) {
    // The page changes the driver's settings: off the loopback interface it
    // answers only browsers that know the secret.
    return Refusal("--bind " + o.network.bind +
                   " is not a loopback address; the setup page then needs --http-token");
  }
  // Stops at the first entry that Add rejects and returns its reason.
  for (const std::string& cidr : u.allow) {
    if (Status st = o.network.allow.Add(cidr); !st.ok()) return st;
  }
  if (s.faults.any() && o.board != Board::kSim) {
    return Refusal("--sim-fault and --sim-jam-azimuth are for --board sim");
  }
  if (Status st = ResolveSerial(u, o.network.serial); !st.ok()) return st;
  o.network.idle_timeout = std::chrono::milliseconds(static_cast<long long>(u.idle_seconds * 1000));
  // Left alone when not given, so that the default in NetworkOptions stands; an explicit 0 is
  // stored.
  if (u.busy_poll->count() > 0) o.network.busy_poll = std::chrono::microseconds(u.busy_poll_us);
  // Only the exact word "off" disables the journal; a file of that name can still be given as
  // ./off.
  if (u.journal_where == "off") {
    o.journal.enabled = false;
  } else {
    // config_dir is final only now that parsing is done, so the default journal follows a
    // --config-dir given anywhere on the line.
    o.journal.path = u.journal_where.empty() ? o.config_dir + "/journal.sqlite" : u.journal_where;
  }
  return Status::Ok();
}

}  // namespace

ParsedOptions ParseDaemonOptions(int argc, const char* const* argv,
                                 const std::string& default_config_dir,
                                 const std::string& default_library) {
  DaemonOptions o;
  // Parsing overwrites only what the command line gives, so these stand in for options left out.
  o.config_dir = default_config_dir;
  o.library = default_library;
  // `o` and `u` must outlive the parse, which writes into them. The Option pointers stored in `u`
  // belong to `app`, so Resolve has to run while `app` exists.
  Unresolved u;
  CLI::App app{
      "zazod: the Zelmoor interface board driver as hamlib's rotctld and rigctld.\n"
      "Loads libzazo.so, runs it on the simulated board (default) or the real ISA card,\n"
      "and serves hamlib's NET clients (rotctl -m 2, rigctl -m 2) and Gpredict; on a serial\n"
      "line or a pseudo-terminal it also serves trackers that speak GS-232 or Easycomm II.",
      "zazod"};
  AddGeneralOptions(app, o, u);
  AddSimOptions(app, o.sim);
  AddSerialOptions(app, u);
  try {
    // CLI11 reports --help and --version by throwing as well, so they leave through the catch and
    // Resolve never sees them.
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    // The parser's text is collected in strings and returned, leaving the printing to the caller.
    std::ostringstream out;
    std::ostringstream err;
    // --help and --version end with 0; every command line zazod cannot use
    // with 2, as its own checks and most tools do (the parser's own codes,
    // 101 to 115, would say nothing a script could use).
    const int code = app.exit(e, out, err) == 0 ? 0 : 2;
    return Exit(code, out.str(), err.str());
  }
  // Runs for --relays-off too, so that command line must pass the same checks as one that serves.
  if (Status st = Resolve(u, o); !st.ok()) return Exit(2, {}, "zazod: " + st.message() + "\n");
  ParsedOptions result;
  result.options = std::move(o);
  return result;
}

}  // namespace zazo::zazod
