#include "host/zazod/daemon/daemon.h"

#include <sched.h>
#include <signal.h>
#include <string.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "host/linux/privileges.h"
#include "host/linux/thread_signals.h"
#include "host/linux/timer_thread.h"
#include "host/loader/driver_library.h"
#include "host/web/page_actions.h"
#include "host/web/web_presenter.h"
#include "host/zazod/daemon/byte_sinks.h"
#include "host/zazod/daemon/hamlib_servers.h"
#include "host/zazod/daemon/port_file.h"
#include "host/zazod/daemon/sim_faults.h"
#include "host/zazod/daemon/tick_statistics.h"
#include "host/zazod/driver/installed_driver_port.h"
#include "host/zazod/driver/logging_driver_port.h"
#include "host/zazod/driver/radio_service.h"
#include "host/zazod/driver/rotor_config.h"
#include "host/zazod/driver/rotor_service.h"
#include "host/zazod/driver/threaded_driver_lane.h"
#include "host/zazod/serial/serial_server.h"
#include "host/zazod/web/web_page_host.h"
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

// The descriptors zazod holds besides its connections: the listening
// sockets, the driver loop's own, the log, the settings file while it is
// read, the simulator's sinks; and each network loop's three (its epoll,
// its wake-up event and its timer).
constexpr std::size_t kDaemonOwn = 24;
constexpr std::size_t kDescriptorsPerLoop = 3;

// One network thread per core by default: a loop answers its connections
// one after the other, and most of a request's time is the kernel's work of
// waking the client, so loaded clients are answered as fast as the cores
// allow only with a loop on each. A loop without connections sleeps and
// costs nothing but its stack. Under a low limit on open files the loops
// take at most a quarter of what the daemon's own leave, and the
// connections the rest.
constexpr unsigned kMostNetworkThreads = 16;

unsigned NetworkThreadCount(unsigned asked) {
  if (asked != 0) return asked;
  const unsigned cores = std::thread::hardware_concurrency();
  unsigned count = cores == 0 ? 1 : std::min(cores, kMostNetworkThreads);
  rlimit limit{};
  if (::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY) {
    const rlim_t spare = limit.rlim_cur > kDaemonOwn ? limit.rlim_cur - kDaemonOwn : 0;
    const rlim_t fit = spare / (4 * kDescriptorsPerLoop);
    count = static_cast<unsigned>(std::clamp<rlim_t>(fit, 1, count));
  }
  return count;
}

// A network thread polls for this long after its last request before it
// sleeps, where the process has cores to spare for it: on fewer, a polling
// thread would take the core its own client, or the driver thread, needs.
constexpr std::chrono::microseconds kDefaultBusyPoll{50};
constexpr int kFewestCoresForBusyPoll = 4;

std::chrono::microseconds BusyPoll(const NetworkOptions& o) {
  if (o.busy_poll) return *o.busy_poll;
  cpu_set_t usable;
  CPU_ZERO(&usable);
  const bool known = ::sched_getaffinity(0, sizeof usable, &usable) == 0;
  return known && CPU_COUNT(&usable) >= kFewestCoresForBusyPoll ? kDefaultBusyPoll
                                                                : std::chrono::microseconds::zero();
}

// The signals that end zazod as SIGTERM does: every catchable one whose
// default action ends the process, except those with a job of their own
// (SIGHUP reloads, SIGUSR1 reports, SIGPIPE and SIGXFSZ are ignored so a
// failed write is an error value) and those that report a fault of the
// process itself (SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT, SIGTRAP,
// SIGSYS), which must keep their default. The real-time signals follow.
constexpr int kStopSignals[] = {SIGINT,  SIGTERM, SIGQUIT, SIGUSR2, SIGALRM,  SIGVTALRM,
                                SIGPROF, SIGIO,   SIGPWR,  SIGXCPU, SIGSTKFLT};

std::string SignalName(int signal_number) {
  const char* abbrev = ::sigabbrev_np(signal_number);
  if (abbrev != nullptr) return std::string("SIG") + abbrev;
  if (signal_number >= SIGRTMIN && signal_number <= SIGRTMAX) {
    return "SIGRTMIN+" + std::to_string(signal_number - SIGRTMIN);
  }
  return "signal " + std::to_string(signal_number);
}

std::string Hex(std::uint16_t value) {
  char text[8];
  std::snprintf(text, sizeof text, "0x%X", static_cast<unsigned>(value));
  return text;
}

web::WebServerOptions PageOptions(const DaemonOptions& o) {
  web::WebServerOptions page;
  page.bind_address = o.network.bind;
  page.port = o.web.http_port;
  page.token = o.web.http_token;
  return page;
}

}  // namespace

// The simulated board and where its UARTs' bytes go. Built before the
// driver, destroyed after it.
class SimulatedHardware {
 public:
  // `wire_clock` times the UARTs' wire; null: instant UARTs.
  explicit SimulatedHardware(const Clock* wire_clock) : serial(wire_clock), clock_(wire_clock) {}

  std::unique_ptr<FdSink> sinks[2];
  sim::SimulatedSerial serial;
  std::unique_ptr<sim::SimulatedBoard> board;

  // The driver returns from a radio command while its last byte is still on
  // the wire; nothing touches the UART until the next command, so the byte
  // is handed to its sink here, once its stop bits have passed (at most one
  // character time: the driver thread waits that long, as the line does).
  // On the thread that makes the driver's calls.
  void FinishWire() {
    if (clock_ == nullptr) return;
    const std::int64_t due = serial.next_delivery_micros();
    if (due < 0) return;
    const std::int64_t wait = due - clock_->NowMicros();
    if (wait > 0) std::this_thread::sleep_for(std::chrono::microseconds(wait));
    serial.DeliverDue();
  }

  // One line for the log at exit.
  std::string Summary() const {
    char text[200];
    std::snprintf(text, sizeof text,
                  "simulated UARTs at exit (%s): port_a_bytes=%d port_a_overruns=%d "
                  "port_b_bytes=%d port_b_overruns=%d",
                  clock_ != nullptr ? "wire-timed" : "instant", serial.delivered(0),
                  serial.overruns(0), serial.delivered(1), serial.overruns(1));
    return text;
  }

  Status Build(const SimOptions& o, const Clock& clock, std::uint16_t base, Logger& log) {
    const std::string* where[2] = {&o.port_a, &o.port_b};
    for (int i = 0; i < 2; ++i) {
      if (where[i]->empty()) continue;
      if (Status s = FdSink::Open(*where[i], &sinks[i]); !s.ok()) return s;
      serial.SetSink(i, sinks[i].get());
      log.Line(Severity::kInfo, std::string("simulated Port ") + (i == 0 ? "A" : "B") +
                                    " writes to " + sinks[i]->description());
    }
    board = std::make_unique<sim::SimulatedBoard>(clock, &serial, base);
    log.Line(Severity::kInfo, clock_ != nullptr
                                  ? "simulated UARTs take one character time of their line per byte"
                                  : "simulated UARTs send each byte at once (--sim-instant-uart)");
    // Nothing runs on the board yet, so it can be set up without the gate.
    sim::RotorMechanics& rotor = board->rotor();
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

 private:
  const Clock* clock_;
};

namespace {

// The sessions' driver on the simulated board: a radio command returns once
// its last byte has left the wire.
class SimulatedLineDriverPort : public DriverPort {
 public:
  SimulatedLineDriverPort(DriverPort& driver, SimulatedHardware& sim)
      : driver_(driver), sim_(sim) {}
  std::uint16_t RotorMessage(std::uint16_t message, std::intptr_t param1,
                             std::intptr_t param2) override {
    return driver_.RotorMessage(message, param1, param2);
  }
  std::int16_t RadioMessage(std::uint16_t message, std::intptr_t param1, std::intptr_t param2,
                            std::uint16_t band_request) override {
    const std::int16_t result = driver_.RadioMessage(message, param1, param2, band_request);
    sim_.FinishWire();
    return result;
  }
  std::int32_t DriverProc(std::uint16_t message, std::intptr_t lparam1,
                          std::intptr_t lparam2) override {
    return driver_.DriverProc(message, lparam1, lparam2);
  }

 private:
  DriverPort& driver_;
  SimulatedHardware& sim_;
};

}  // namespace

Daemon::Daemon(const DaemonOptions& options, Logger& log)
    : options_(options),
      log_(log),
      profile_(options_.config_dir,
               [&log](std::string_view line) { log.Line(Severity::kNotice, line); }),
      signals_(driver_io_) {}

Status Daemon::Start(const DaemonOptions& options, Logger& log, std::unique_ptr<Daemon>* out,
                     PortPrimitives isa_primitives) {
  std::unique_ptr<Daemon> daemon(new Daemon(options, log));
  // A failure part way unwinds through the destructor, which takes down
  // whatever Open had brought up.
  if (Status s = daemon->Open(isa_primitives); !s.ok()) return s;
  *out = std::move(daemon);
  return Status::Ok();
}

Status Daemon::OpenBoard(PortPrimitives isa_primitives) {
  const DaemonOptions& o = options_;
  // The card's ports are opened before any thread starts: port permissions
  // belong to a thread and pass only to threads created after them, and the
  // timer thread must have them for the rotor tick.
  if (o.board == "isa") {
    if (Status s = IsaPorts::Acquire(port_base_, &isa_, isa_primitives); !s.ok()) {
      return Status::Error("--board isa: " + s.message());
    }
    if (!o.user.empty()) {
      if (Status s = DropPrivileges(o.user); !s.ok()) return s;
      log_.Line(Severity::kNotice, "running as " + o.user);
    }
    ports_ = isa_.get();
  }
  timers_ = std::make_unique<TimerThread>();
  log_.Line(Severity::kNotice, DescribeTickPriority(timers_->priority()));
  if (o.board == "sim") {
    sim_ = std::make_unique<SimulatedHardware>(o.sim.instant_uart ? nullptr : timers_.get());
    if (Status s = sim_->Build(o.sim, *timers_, port_base_, log_); !s.ok()) return s;
    ports_ = sim_->board.get();
    if (o.sim.faults.any()) {
      faults_ =
          std::make_unique<SimFaults>(o.sim.faults, *sim_->board, sim_->serial, *timers_, *timers_);
      ports_ = faults_.get();
    }
  }
  return Status::Ok();
}

Status Daemon::Open(PortPrimitives isa_primitives) {
  const DaemonOptions& o = options_;
  ::signal(SIGPIPE, SIG_IGN);  // a client gone mid-write is an error value, not a death
  ::signal(SIGXFSZ, SIG_IGN);  // a save over the file size limit fails and is reported

  const std::string settings_path = profile_.PathOf(kSettingsFile);
  // Never opens a FIFO or device in the file's place (the store logs why
  // it refuses one).
  switch (profile_.Inspect(kSettingsFile)) {
    case IniProfileStore::FileState::kMissing:
      if (o.board == "sim") {
        // Every command works from the start; the card gets no made-up
        // station.
        demo_ = std::make_unique<DemoProfileStore>(
            profile_, ExampleSettingsText(),
            [this](std::string_view line) { log_.Line(Severity::kNotice, line); });
        settings_ = demo_.get();
        log_.Line(
            Severity::kNotice,
            "no settings file yet: running on the demo profile (the example settings: a CI-V, a "
            "five-byte CAT and a text-command radio, serving 144 and 430 MHz), in memory; nothing "
            "is written until a save from the setup page creates " +
                settings_path);
      } else {
        log_.Line(
            Severity::kNotice,
            "no settings file yet: running on the defaults; it would live at " + settings_path);
      }
      break;
    case IniProfileStore::FileState::kRegular:
      log_.Line(Severity::kInfo, "settings: " + settings_path);
      break;
    case IniProfileStore::FileState::kRefused:
      break;
  }
  char port_text[20];
  settings_->GetString(kMainSection, "Port", "", port_text, sizeof port_text, kSettingsFile);
  port_base_ = ParseHex(port_text, kDefaultPortBase);

  if (Status s = OpenBoard(isa_primitives); !s.ok()) return s;
  CheckDescriptorLimit();

  driver_host_ = std::make_unique<DefaultDriverHost>();
  // The setup page's dialog service is handed to the driver: the page is
  // built before the driver and outlives it.
  page_actions_ = std::make_unique<web::PageActions>(
      driver_io_, [this](std::string_view line) { log_.Line(Severity::kNotice, line); });
  // The driver's timers go through a watcher that keeps the tick schedule's
  // figures (logged on SIGUSR1 and at shutdown).
  ticks_ = std::make_unique<TickStatistics>(*timers_, *timers_, timers_.get());
  // After each tick the driver thread publishes what the tick read (once
  // the lane is there: the driver's first ticks come before).
  ticks_->set_after_tick([this] {
    if (ThreadedDriverLane* lane = tick_lane_.load(std::memory_order_acquire)) lane->PublishSoon();
  });
  ticks_->set_tick_log(&log_);
  ZazoPlatform services;
  services.ports = ports_;
  services.gate = timers_.get();
  services.clock = timers_.get();  // bounds the serial waits in time
  services.timers = ticks_.get();
  services.profile = settings_;
  services.driver_host = driver_host_.get();
  services.dialogs = &page_actions_->dialogs();
  // What one dialog's OK writes reaches zlmdrv.ini in one replace.
  page_actions_->set_procedure_hooks([this] { profile_.BeginBatch(); },
                                     [this] { profile_.EndBatch(); });
  if (Status s = InstalledDriver::Open(o.library, 1, services, &driver_); !s.ok()) return s;
  char port_hex[8];  // as the card's jumpers and the setup dialog write it
  std::snprintf(port_hex, sizeof port_hex, "0x%03X", static_cast<unsigned>(port_base_));
  log_.Line(Severity::kNotice, "driver " + o.library + " enabled on the " +
                                   (o.board == "sim" ? std::string("simulated board") : "card") +
                                   " at port " + port_hex);
  installed_port_ = std::make_unique<InstalledDriverPort>(*driver_, &profile_);
  if (sim_) line_port_ = std::make_unique<SimulatedLineDriverPort>(*installed_port_, *sim_);
  driver_port_ = std::make_unique<LoggingDriverPort>(
      line_port_ ? *line_port_ : static_cast<DriverPort&>(*installed_port_), log_);

  RotorConfig rotor_config = ReadRotorConfig(*settings_);
  rotor_ = std::make_unique<RotorService>(*driver_port_, rotor_config, log_);
  rotor_->set_park_reader([this](RotorConfig& config) { RefreshParkSettings(*settings_, config); });
  radio_ = std::make_unique<RadioService>(*driver_port_, log_);
  lane_ = std::make_unique<ThreadedDriverLane>(
      driver_io_, SnapshotPublisher::Parts{rotor_.get(), radio_.get(), driver_port_.get()});
  lane_->publisher().Publish();
  tick_lane_.store(lane_.get(), std::memory_order_release);

  const unsigned network_threads = NetworkThreadCount(o.network.io_threads);
  try {
    network_ = std::make_unique<NetworkLoops>(network_threads, BusyPoll(o.network));
  } catch (const boost::system::system_error& e) {
    return Status::FromErrorCode(
        "cannot make " + std::to_string(network_threads) + " network loops",
        std::error_code(e.code().value(), std::system_category()));
  }
  heartbeats_ = std::make_unique<Heartbeats>(1 + network_->size());
  servers_ = std::make_unique<HamlibServers>(*network_, *lane_, *rotor_, *radio_, o.network, log_);
  rotor_->set_limits_reader(
      [this](RotorConfig& config) { RefreshRotorLimits(*settings_, config); });
  rotor_->set_fault_reader([this] {
    if (isa_ && isa_->first_refused_port() >= 0) {
      // The setup dialog moved the board: the relays at the old address
      // are off (IsaPorts saw to it) and the new ports cannot be opened.
      return Status::Error(StatusCode::kUnavailable,
                           "the settings moved the board from Port " + Hex(port_base_) + " (port " +
                               Hex(static_cast<std::uint16_t>(isa_->first_refused_port())) +
                               " was refused); the relays at " + Hex(port_base_) +
                               " are off; restart zazod to use the new address");
    }
    return ticks_->tick_refused()
               ? Status::Error(StatusCode::kUnavailable,
                               "the platform refused the rotor's tick timer, so no relay can be "
                               "switched on or off")
               : Status::Ok();
  });
  rotor_->Fault();  // says so at once when the driver's enable found no tick
  if (Status s = servers_->Start(); !s.ok()) return s;
  if (Status s = StartSerialServers(); !s.ok()) return s;

  page_host_ = std::make_unique<WebPageHost>(
      *driver_port_, *rotor_, *lane_, *settings_, sim_ ? sim_->board.get() : nullptr, *timers_,
      [this] { return profile_.SaveStatus(); }, [this] { return ReloadNow(); });
  if (sim_) page_host_->set_serial(&sim_->serial);
  page_host_->set_refusals(&servers_->refusals());
  page_seat_ = network_->Assign();
  page_ = std::make_unique<web::WebPresenter>(
      page_seat_.loop(), *page_actions_, PageOptions(o),
      [this](std::string_view line) { log_.Line(Severity::kNotice, line); });
  if (Status s = page_->Start(*page_host_); !s.ok()) return s;
  page_actions_->Start(*page_host_);
  const std::string host_part =
      o.network.bind.find(':') != std::string::npos ? "[" + o.network.bind + "]" : o.network.bind;
  // The address without the token: the token is never logged.
  log_.Line(Severity::kNotice, "setup page on http://" + host_part + ":" +
                                   std::to_string(page_->port()) + "/" +
                                   (o.web.http_token.empty() ? "" : " (open it with ?token=...)"));
  if (Status s = WatchSignals(); !s.ok()) return s;
  if (Status s = WritePorts(); !s.ok()) return s;
  notifier_.Ready(ReadyStatus());
  StartWatchdog();
  return Status::Ok();
}

Status Daemon::WritePorts() {
  if (options_.port_file.empty()) return Status::Ok();
  // Written once every server listens and the signals are handled, so a
  // reader that finds the file can connect to each port, or signal zazod,
  // at once (how tests and scripts use port 0).
  const ListeningPorts listening = {
      {"rotctld", rotctld_port()}, {"rigctld", rigctld_port()}, {"http", http_port()}};
  if (Status s = WritePortFile(options_.port_file, listening); !s.ok()) return s;
  std::string listed = FormatPortFile(listening);
  std::replace(listed.begin(), listed.end(), '\n', ' ');
  log_.Line(Severity::kInfo, "ports " + listed + "written to " + options_.port_file);
  return Status::Ok();
}

std::string Daemon::ReadyStatus() const {
  return "rotctld on port " + std::to_string(servers_->rotctld_port()) + ", rigctld on " +
         std::to_string(servers_->rigctld_port()) + ", setup page on " +
         std::to_string(page_->port());
}

void Daemon::CheckDescriptorLimit() {
  // Every connection is a descriptor, and so are the daemon's own.
  const std::size_t daemon_own =
      kDaemonOwn + kDescriptorsPerLoop * NetworkThreadCount(options_.network.io_threads);
  const web::WebServerOptions page = PageOptions(options_);
  const std::size_t hamlib = 2 * options_.network.max_clients;
  const std::size_t page_connections = page.max_connections + page.max_pending;
  const std::size_t wanted = hamlib + page_connections + daemon_own;
  rlimit limit{};
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0) return;
  if (limit.rlim_cur != RLIM_INFINITY && limit.rlim_cur < wanted &&
      (limit.rlim_max == RLIM_INFINITY || limit.rlim_max > limit.rlim_cur)) {
    // Take what the hard limit allows before saying it is not enough.
    rlimit raised = limit;
    raised.rlim_cur = limit.rlim_max == RLIM_INFINITY || limit.rlim_max >= wanted
                          ? static_cast<rlim_t>(wanted)
                          : limit.rlim_max;
    if (::setrlimit(RLIMIT_NOFILE, &raised) == 0) limit = raised;
  }
  if (limit.rlim_cur == RLIM_INFINITY || limit.rlim_cur >= wanted) return;
  const std::size_t have = static_cast<std::size_t>(limit.rlim_cur);
  const std::size_t connections = have > daemon_own ? have - daemon_own : 0;
  log_.Line(Severity::kWarning,
            "open files: the limit is " + std::to_string(have) + " but 2 x --max-clients " +
                std::to_string(options_.network.max_clients) + " hamlib clients, " +
                std::to_string(page_connections) + " page connections and about " +
                std::to_string(daemon_own) + " of the daemon's own want " + std::to_string(wanted) +
                ": about " + std::to_string(connections) +
                " connections in all can be open at once, and further clients wait until one "
                "closes; raise the limit (ulimit -n, LimitNOFILE=) or lower --max-clients");
}

void Daemon::StartWatchdog() {
  const std::chrono::microseconds interval = ServiceNotifier::WatchdogInterval();
  if (interval.count() <= 0) return;
  log_.Line(Severity::kInfo, "watchdog: alive every " + std::to_string(interval.count() / 1000) +
                                 " ms while the driver thread and the network loops turn");
  watchdog_ = std::make_unique<boost::asio::steady_timer>(driver_io_);
  ArmWatchdog(interval);
}

void Daemon::ArmWatchdog(std::chrono::microseconds interval) {
  watchdog_->expires_after(interval);
  watchdog_->async_wait([this, interval](const boost::system::error_code& ec) {
    if (ec || stopped_) return;
    // Alive only if every loop ran the probe of the last round; a loop
    // that hangs stops the pings, and the service manager restarts zazod.
    // Every network loop is asked: a loop that hangs stalls its own
    // connections only, and that is reason enough.
    if (heartbeats_->AllAnswered()) notifier_.Alive();
    const std::uint64_t round = heartbeats_->NextRound();
    boost::asio::post(driver_io_, [this, round] { heartbeats_->Answer(0, round); });
    for (std::size_t i = 0; i < network_->size(); ++i) {
      boost::asio::post(network_->loop(i), [this, i, round] { heartbeats_->Answer(1 + i, round); });
    }
    ArmWatchdog(interval);
  });
}

void Daemon::Reload() {
  if (stopped_) return;
  if (installed_port_->calls_in_progress() > 0) {
    // A signal handled inside a driver call (the setup dialog's nested
    // loop): the library cannot be closed under its own call. Try again
    // once the call has returned.
    if (!reload_retry_) reload_retry_ = std::make_unique<boost::asio::steady_timer>(driver_io_);
    if (!reload_waiting_)
      log_.Line(Severity::kNotice, "reload waits for the setup dialog to close");
    reload_waiting_ = true;
    reload_retry_->expires_after(std::chrono::milliseconds(200));
    reload_retry_->async_wait([this](const boost::system::error_code& ec) {
      if (!ec) Reload();
    });
    return;
  }
  reload_waiting_ = false;
  ReloadNow();
}

Status Daemon::ReloadNow() {
  if (stopped_) return Status::Error(StatusCode::kUnavailable, "zazod is stopping");
  if (installed_port_->calls_in_progress() > 0) {
    return Status::Error(StatusCode::kUnavailable, "the setup dialog is open");
  }
  notifier_.Reloading();
  log_.Line(Severity::kNotice,
            "reload: closing the driver and loading it again with the settings file as it is now");
  char port_text[20];
  settings_->GetString(kMainSection, "Port", "", port_text, sizeof port_text, kSettingsFile);
  const std::uint16_t port = ParseHex(port_text, kDefaultPortBase);
  if (port != port_base_) {
    const std::string why = "the settings move the board from Port " + Hex(port_base_) + " to " +
                            Hex(port) + ", which takes a restart of zazod";
    log_.Line(Severity::kWarning, "reload refused: " + why + "; the driver runs on as it was");
    notifier_.Ready(ReadyStatus());
    return Status::Error(StatusCode::kUnavailable, why);
  }
  // Every connection stays; tracking ends and the radios close first.
  rotor_->EndForReload();
  radio_->Close();
  Status s = driver_->Reload([this](std::string_view step) {
    log_.Line(Severity::kInfo, "reload: " + std::string(step) +
                                   (step == "DRV_DISABLE" ? " (timers off, relays off)" : ""));
  });
  if (!s.ok()) {
    log_.Line(Severity::kError, "reload failed: " + s.message() + "; the relays are off; stopping");
    exit_code_ = 1;
    Stop();
    return s;
  }
  rotor_->set_config(ReadRotorConfig(*settings_));
  lane_->publisher().Publish();
  // The new instance's radio slots are the file's: the page's "running"
  // column starts from them again.
  if (page_actions_) page_actions_->DriverLoaded();
  log_.Line(Severity::kNotice,
            "reload: driver " + options_.library + " enabled again; clients stay connected");
  notifier_.Ready(ReadyStatus());
  return Status::Ok();
}

Status Daemon::WatchSignals() {
  std::vector<int> watched(std::begin(kStopSignals), std::end(kStopSignals));
  for (int n = SIGRTMIN; n <= SIGRTMAX; ++n) watched.push_back(n);
  watched.push_back(SIGHUP);
  watched.push_back(SIGUSR1);
  return signals_.Start(watched, [this](int signal_number) { OnSignal(signal_number); });
}

void Daemon::OnSignal(int signal_number) {
  if (stopped_) return;
  if (signal_number == SIGHUP) {
    log_.Line(Severity::kNotice, "SIGHUP: reloading");
    Reload();
  } else if (signal_number == SIGUSR1) {
    log_.Line(Severity::kInfo, TickStatistics::Describe(ticks_->Read()));
  } else {
    log_.Line(Severity::kNotice, SignalName(signal_number) + ": stopping");
    Stop();
  }
}

void Daemon::Run() {
  network_->Start(BlockAllSignalsInThisThread);
  const std::size_t threads = network_->size();
  const auto busy_poll =
      std::chrono::duration_cast<std::chrono::microseconds>(network_->busy_poll()).count();
  log_.Line(Severity::kInfo, "driver thread and " + std::to_string(threads) + " network thread" +
                                 (threads == 1 ? "" : "s") + " serving" +
                                 (busy_poll > 0 ? ", each polling " + std::to_string(busy_poll) +
                                                      " us before it sleeps"
                                                : ""));
  driver_io_.run();
  // Stopped: the sessions are closing on the network threads; once those
  // have nothing left, the work they queued runs here (a tracker's end stops
  // tracking), and so on until every loop is empty.
  network_->Finish();
  for (;;) {
    driver_io_.restart();
    if (driver_io_.poll() + network_->Poll() == 0) break;
  }
}

Status Daemon::StartSerialServers() {
  const SerialRotorOptions& o = options_.network.serial;
  // Session ids of their own, apart from the network servers'.
  auto make = [&](const char* name, const SerialWhere& where, SerialCommandSet set, SessionId id) {
    SerialServerOptions s;
    s.name = name;
    s.where = where;
    s.line = o.line;
    s.after_change = [this] { lane_->publisher().Publish(); };
    return std::make_unique<SerialServer>(
        driver_io_, s,
        [this, set, id, idle = o.idle, version = o.version]() mutable {
          return std::make_unique<SerialRotorSession>(*rotor_, id++, set, idle, version);
        },
        log_);
  };
  if (o.gs232) {
    gs232_ = make(
        "GS-232", *o.gs232,
        o.gs232_model == Gs232Model::kA ? SerialCommandSet::kGs232A : SerialCommandSet::kGs232B,
        SessionId{1} << 62);
    if (Status s = gs232_->Start(); !s.ok())
      return Status::Error(s.code(), "--gs232: " + s.message());
  }
  if (o.easycomm) {
    easycomm_ = make("Easycomm", *o.easycomm, SerialCommandSet::kEasycomm, SessionId{3} << 61);
    if (Status s = easycomm_->Start(); !s.ok()) {
      return Status::Error(s.code(), "--easycomm: " + s.message());
    }
  }
  return Status::Ok();
}

void Daemon::StopSerialServers() {
  if (gs232_) gs232_->Stop();
  if (easycomm_) easycomm_->Stop();
}

void Daemon::Stop() {
  boost::asio::post(driver_io_, [this] {
    if (stopped_) return;
    stopped_ = true;
    notifier_.Stopping();
    // Closing the sessions ends any tracking; the driver closes with the
    // daemon.
    servers_->Stop();
    StopSerialServers();
    // An open setup dialog is cancelled as the loop stops under it.
    page_->Stop();
    page_actions_->Stop();
    signals_.Stop();
    if (watchdog_) watchdog_->cancel();
    if (reload_retry_) reload_retry_->cancel();
    driver_io_.stop();
  });
}

std::uint16_t Daemon::rotctld_port() const { return servers_->rotctld_port(); }
std::uint16_t Daemon::rigctld_port() const { return servers_->rigctld_port(); }
std::uint16_t Daemon::http_port() const { return page_->port(); }

Daemon::~Daemon() {
  if (servers_) servers_->Stop();
  if (page_) page_->Stop();
  if (network_) network_->Stop();
  // The driver thread has stopped: its serial lines close here.
  StopSerialServers();
  gs232_.reset();
  easycomm_.reset();
  page_.reset();
  page_seat_ = {};                           // its loop goes below
  if (page_actions_) page_actions_->Stop();  // no dialog outlives the driver's close
  page_host_.reset();
  servers_.reset();
  network_.reset();
  if (driver_) {
    if (faults_) log_.Line(Severity::kInfo, faults_->Summary());
    if (sim_) log_.Line(Severity::kInfo, sim_->Summary());
    driver_->Close();  // DRV_CLOSE, DRV_DISABLE (timers off, relays off), DRV_FREE, WEP
    log_.Line(Severity::kNotice, "driver closed; relays off");
    log_.Line(Severity::kInfo, TickStatistics::Describe(ticks_->Read()));
  }
  // The rest goes in reverse order of declaration.
}

}  // namespace zazo::zazod
