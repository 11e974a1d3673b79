// zazod: loads libzazo.so on the simulated board or the real card and
// serves it as hamlib's rotctld and rigctld.

#include <signal.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>

#include "host/driver_library.h"
#include "host/driver_location.h"
#include "host/isa_ports.h"
#include "host/timer_thread.h"
#include "host/web/web_presenter.h"
#include "host/zazod/boost_asio.h"
#include "host/zazod/byte_sinks.h"
#include "host/zazod/daemon.h"
#include "host/zazod/daemon_options.h"
#include "host/zazod/installed_driver_port.h"
#include "host/zazod/logger.h"
#include "host/zazod/port_file.h"
#include "host/zazod/privileges.h"
#include "host/zazod/rotor_config.h"
#include "host/zazod/sim_faults.h"
#include "host/zazod/tick_statistics.h"
#include "host/zazod/web_page_host.h"
#include "platform/ini_profile_store.h"
#include "settings/settings.h"
#include "sim/simulated_board.h"
#include "sim/simulated_serial.h"

namespace zazo::zazod {
namespace {

// Messages the driver leaves alone get the interface's default answer.
class DefaultDriverHost : public DriverHost {
 public:
  std::int32_t DefDriverProc(std::uint32_t, std::uint16_t, std::uint16_t, std::intptr_t,
                             std::intptr_t) override {
    return 0;
  }
};

// The simulated board and where its UARTs' bytes go. Built before the
// driver, destroyed after it.
struct SimulatedHardware {
  std::unique_ptr<FdSink> sinks[2];
  sim::SimulatedSerial serial;
  std::unique_ptr<sim::SimulatedBoard> board;
};

Status BuildSimulator(const SimOptions& o, const Clock& clock, std::uint16_t base,
                      SimulatedHardware& hw, Logger& log) {
  const std::string* where[2] = {&o.port_a, &o.port_b};
  for (int i = 0; i < 2; ++i) {
    if (where[i]->empty()) continue;
    if (Status s = FdSink::Open(*where[i], &hw.sinks[i]); !s.ok()) return s;
    hw.serial.SetSink(i, hw.sinks[i].get());
    log.Line(std::string("simulated Port ") + (i == 0 ? "A" : "B") + " writes to " +
             hw.sinks[i]->description());
  }
  hw.board = std::make_unique<sim::SimulatedBoard>(clock, &hw.serial, base);
  // Nothing runs on the board yet, so it can be set up without the gate.
  sim::RotorMechanics& rotor = hw.board->rotor();
  sim::AxisConfig az = rotor.config(sim::Axis::kAzimuth);
  sim::AxisConfig el = rotor.config(sim::Axis::kElevation);
  rotor.SetSpeed(sim::Axis::kAzimuth, o.azimuth_speed);
  rotor.SetSpeed(sim::Axis::kElevation, o.elevation_speed);
  rotor.SetPot(sim::Axis::kAzimuth, az.stop_low_deg, o.azimuth_pot_low, az.stop_high_deg,
               o.azimuth_pot_high);
  rotor.SetPot(sim::Axis::kElevation, el.stop_low_deg, o.elevation_pot_low, el.stop_high_deg,
               o.elevation_pot_high);
  return Status::Ok();
}

int Run(const DaemonOptions& o) {
  StderrLogger log;
  ::signal(SIGPIPE, SIG_IGN);  // a client gone mid-write is an error value, not a death

  IniProfileStore profile(o.config_dir, [&log](std::string_view line) { log.Line(line); });
  const std::string settings_path = profile.PathOf(kSettingsFile);
  struct stat st {};
  if (::stat(settings_path.c_str(), &st) != 0) {
    log.Line("no settings file yet: running on the defaults; it would live at " + settings_path);
  } else {
    log.Line("settings: " + settings_path);
  }
  char port_text[20];
  profile.GetString(kMainSection, "Port", "", port_text, sizeof port_text, kSettingsFile);
  const std::uint16_t port_base = ParseHex(port_text, kDefaultPortBase);

  // The card's ports are opened before any thread starts: port permissions
  // belong to a thread and pass only to threads created after them, and the
  // timer thread must have them for the rotor tick.
  std::unique_ptr<IsaPorts> isa;
  if (o.board == "isa") {
    if (Status s = IsaPorts::Acquire(port_base, &isa); !s.ok()) {
      log.Line("--board isa: " + s.message());
      return 1;
    }
    if (!o.user.empty()) {
      if (Status s = DropPrivileges(o.user); !s.ok()) {
        log.Line(s.message());
        return 1;
      }
      log.Line("running as " + o.user);
    }
  }
  TimerThread timers;
  SimulatedHardware sim;
  std::unique_ptr<SimFaults> faults;  // between the driver and the simulated board
  PortIo* ports = isa.get();
  if (o.board == "sim") {
    if (Status s = BuildSimulator(o.sim, timers, port_base, sim, log); !s.ok()) {
      log.Line(s.message());
      return 1;
    }
    ports = sim.board.get();
    if (o.sim.faults.any()) {
      faults = std::make_unique<SimFaults>(o.sim.faults, *sim.board, sim.serial, timers, timers);
      ports = faults.get();
    }
  }
  DefaultDriverHost host;
  // The host loop, and the setup page whose dialog service the driver is
  // given: both outlive the driver.
  boost::asio::io_context io;
  web::WebServerOptions page_options;
  page_options.bind_address = o.network.bind;
  page_options.port = o.web.http_port;
  page_options.token = o.web.http_token;
  web::WebPresenter page(io, page_options, [&log](std::string_view line) { log.Line(line); });
  ZazoPlatform services;
  services.ports = ports;
  services.gate = &timers;
  // The driver's timers go through a watcher that keeps the tick schedule's
  // figures (logged on SIGUSR1 and at shutdown).
  TickStatistics ticks(timers, timers);
  services.timers = &ticks;
  services.profile = &profile;
  services.driver_host = &host;
  services.dialogs = &page.dialogs();

  std::unique_ptr<InstalledDriver> driver;
  if (Status s = InstalledDriver::Open(o.library, 1, services, &driver); !s.ok()) {
    log.Line(s.message());
    return 1;
  }
  char port_hex[8];  // as the card's jumpers and the setup dialog write it
  std::snprintf(port_hex, sizeof port_hex, "0x%03X", static_cast<unsigned>(port_base));
  log.Line("driver " + o.library + " enabled on the " +
           (o.board == "sim" ? std::string("simulated board") : "card") + " at port " + port_hex);
  InstalledDriverPort driver_port(*driver);

  Daemon daemon(io, driver_port, ReadRotorConfig(profile), o.network, log);
  daemon.rotor().set_park_reader(
      [&profile](RotorConfig& config) { RefreshParkSettings(profile, config); });
  daemon.rotor().set_limits_reader(
      [&profile](RotorConfig& config) { RefreshRotorLimits(profile, config); });
  if (std::string error = daemon.Start(); !error.empty()) {
    log.Line(error);
    return 1;
  }
  WebPageHost page_host(driver_port, daemon.rotor(), profile,
                        o.board == "sim" ? sim.board.get() : nullptr, timers,
                        [&profile] { return profile.UnsavedReason(); });
  if (std::error_code ec = page.Start(page_host)) {
    log.Line("setup page on " + o.network.bind + ":" + std::to_string(o.web.http_port) + ": " +
             ec.message());
    daemon.Stop();
    return 1;
  }
  {
    const std::string host_part =
        o.network.bind.find(':') != std::string::npos ? "[" + o.network.bind + "]" : o.network.bind;
    // The address without the token: the token is never logged.
    log.Line("setup page on http://" + host_part + ":" + std::to_string(page.port()) + "/" +
             (o.web.http_token.empty() ? "" : " (open it with ?token=...)"));
  }
  boost::asio::signal_set signals(io, SIGINT, SIGTERM);
  signals.async_wait([&](const boost::system::error_code& ec, int signal_number) {
    if (ec) return;
    log.Line(std::string(signal_number == SIGINT ? "SIGINT" : "SIGTERM") + ": stopping");
    // Closing the sessions ends any tracking; the driver closes below.
    daemon.Stop();
    // An open setup dialog is cancelled as the loop stops under it.
    page.Stop();
    io.stop();
  });
  boost::asio::signal_set report(io, SIGUSR1);
  std::function<void(const boost::system::error_code&, int)> on_report =
      [&](const boost::system::error_code& ec, int) {
        if (ec) return;
        log.Line(TickStatistics::Describe(ticks.Read()));
        report.async_wait(on_report);
      };
  report.async_wait(on_report);
  if (!o.port_file.empty()) {
    // Written once every server listens and the signals are handled, so a
    // reader that finds the file can connect to each port, or signal zazod,
    // at once (how tests and scripts use port 0).
    const ListeningPorts listening = {{"rotctld", daemon.rotctld_port()},
                                      {"rigctld", daemon.rigctld_port()},
                                      {"http", page.port()}};
    if (Status s = WritePortFile(o.port_file, listening); !s.ok()) {
      log.Line(s.message());
      daemon.Stop();
      page.Stop();
      return 1;
    }
    std::string listed = FormatPortFile(listening);
    std::replace(listed.begin(), listed.end(), '\n', ' ');
    log.Line("ports " + listed + "written to " + o.port_file);
  }
  io.run();
  if (faults) log.Line(faults->Summary());
  driver->Close();  // DRV_CLOSE, DRV_DISABLE (timers off, relays off), DRV_FREE, WEP
  log.Line("driver closed; relays off");
  log.Line(TickStatistics::Describe(ticks.Read()));
  return 0;
}

}  // namespace
}  // namespace zazo::zazod

int main(int argc, char** argv) {
  using namespace zazo::zazod;
  ParsedOptions parsed =
      ParseDaemonOptions(argc, argv, DefaultConfigDir(), zazo::DefaultDriverLibrary());
  if (!parsed.out.empty()) std::fputs(parsed.out.c_str(), stdout);
  if (!parsed.err.empty()) std::fputs(parsed.err.c_str(), stderr);
  if (!parsed.options) return parsed.exit_code;
  return Run(*parsed.options);
}
