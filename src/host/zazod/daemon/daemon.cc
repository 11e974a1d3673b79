#include "host/zazod/daemon/daemon.h"

#include <sched.h>
#include <signal.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <future>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>

#include "board/control_latch.h"
#include "host/common/version.h"
#include "host/journal/journal_export.h"
#include "host/linux/privileges.h"
#include "host/linux/thread_name.h"
#include "host/linux/thread_signals.h"
#include "host/linux/timer_thread.h"
#include "host/loader/driver_library.h"
#include "host/web/page_actions.h"
#include "host/web/request_checks.h"
#include "host/web/web_presenter.h"
#include "host/zazod/daemon/daemon_metrics.h"
#include "host/zazod/daemon/descriptor_budget.h"
#include "host/zazod/daemon/hamlib_servers.h"
#include "host/zazod/daemon/port_file.h"
#include "host/zazod/daemon/relays_off.h"
#include "host/zazod/daemon/sim_faults.h"
#include "host/zazod/daemon/simulated_hardware.h"
#include "host/zazod/daemon/stop_signals.h"
#include "host/zazod/daemon/tick_statistics.h"
#include "host/zazod/daemon/watchdog.h"
#include "host/zazod/driver/installed_driver_port.h"
#include "host/zazod/driver/logging_driver_port.h"
#include "host/zazod/driver/radio_service.h"
#include "host/zazod/driver/rotor_config.h"
#include "host/zazod/driver/rotor_service.h"
#include "host/zazod/driver/threaded_driver_lane.h"
#include "host/zazod/journal/journal_writer.h"
#include "host/zazod/journal/logbook.h"
#include "host/zazod/journal/relay_meter.h"
#include "host/zazod/metrics/station_metrics.h"
#include "host/zazod/serial/serial_server.h"
#include "host/zazod/web/web_page_host.h"
#include "settings/settings.h"

namespace zazo::zazod {
namespace {

// The host's monotonic clock in microseconds (steady_clock is
// CLOCK_MONOTONIC on Linux), as any other process on the machine reads it.
std::int64_t MonotonicMicros() {
  return std::chrono::duration_cast<std::chrono::microseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// Messages the driver leaves alone get the interface's default answer.
class DefaultDriverHost : public DriverHost {
 public:
  std::int32_t DefDriverProc(std::uint32_t, std::uint16_t, std::uint16_t, std::intptr_t,
                             std::intptr_t) override {
    return 0;
  }
};

// One network thread per core by default: a loop answers its connections
// one after the other, and most of a request's time is the kernel's work of
// waking the client, so loaded clients are answered as fast as the cores
// allow only with a loop on each. A loop without connections sleeps and
// costs nothing but its stack. Under a low limit on open files the loops
// take at most a quarter of what the daemon's own leave, and the
// connections the rest.
constexpr unsigned kMostNetworkThreads = 16;

unsigned NetworkThreadCount(unsigned asked, const CoreBudget& cores) {
  if (asked != 0) return asked;
  const unsigned count = std::min(cores.usable, kMostNetworkThreads);
  return LoopsTheLimitAllows(count, CurrentFileLimit());
}

// A network thread polls for this long after its last request before it
// sleeps, where the process has cores to spare for it: on fewer, a polling
// thread would take the core its own client, or the driver thread, needs.
constexpr std::chrono::microseconds kDefaultBusyPoll{50};
constexpr int kFewestCoresForBusyPoll = 4;

std::chrono::microseconds BusyPoll(const NetworkOptions& o, const CoreBudget& cores) {
  if (o.busy_poll) return *o.busy_poll;
  return cores.usable >= kFewestCoresForBusyPoll ? kDefaultBusyPoll
                                                 : std::chrono::microseconds::zero();
}

std::string Hex(std::uint16_t value) {
  char text[8];
  std::snprintf(text, sizeof text, "0x%X", static_cast<unsigned>(value));
  return text;
}

// The settings' Port: where the card's four ports start. zazod reads
// zlmdrv.ini only through the driver's own settings code, for what it needs
// before or beside the driver: one reading of each key in the process.
std::uint16_t PortBaseOf(ProfileStore& settings) { return ReadPortBase(settings); }

// Capabilities belong to a thread, and a thread keeps those it was made
// with: the tick's thread, made before the drop so that it could take its
// real-time priority, gives up its own in a one-shot callback.
Status DropCapabilitiesOnTimerThread(TimerThread& timers, Status (*drop)()) {
  struct Drop final : TimerCallback {
    explicit Drop(Status (*d)()) : drop(d) {}
    void OnTimer(std::uint16_t, std::uint16_t, std::uint32_t, std::uint32_t,
                 std::uint32_t) override {
      done.set_value(drop());
    }
    Status (*drop)();
    std::promise<Status> done;
  } call(drop);
  std::future<Status> result = call.done.get_future();
  const std::uint16_t id = timers.TimeSetEvent(1, 1, &call, 0, TimerKind::kOneShot);
  if (id == 0) return Status::Error("the tick's thread took no timer to drop its capabilities");
  const bool answered = result.wait_for(std::chrono::seconds(5)) == std::future_status::ready;
  // Once the kill returns the callback has ended or will never run, so
  // `call` may go.
  timers.TimeKillEvent(id);
  if (!answered && result.wait_for(std::chrono::seconds(0)) != std::future_status::ready) {
    return Status::Error("the tick's thread did not drop its capabilities in 5 s");
  }
  return result.get();
}

web::WebServerOptions PageOptions(const DaemonOptions& o) {
  web::WebServerOptions page;
  page.bind_address = o.network.bind;
  page.port = o.web.http_port;
  page.token = o.web.http_token;
  return page;
}

}  // namespace

Daemon::Daemon(const DaemonOptions& options, Logger& log)
    : options_(options), log_(log), profile_(options_.config_dir, &log), signals_(driver_io_) {}

Status Daemon::Start(const DaemonOptions& options, Logger& log, std::unique_ptr<Daemon>* out,
                     PortPrimitives isa_primitives) {
  std::unique_ptr<Daemon> daemon(new Daemon(options, log));
  // A failure part way unwinds through the destructor, which takes down
  // whatever Open had brought up.
  if (Status s = daemon->Open(isa_primitives); !s.ok()) return s;
  *out = std::move(daemon);
  return Status::Ok();
}

Status Daemon::Open(PortPrimitives isa_primitives) {
  ::signal(SIGPIPE, SIG_IGN);  // a client gone mid-write is an error value, not a death
  ::signal(SIGXFSZ, SIG_IGN);  // a save over the file size limit fails and is reported
  ChooseSettings();
  port_base_ = PortBaseOf(*settings_);
  if (Status s = OpenBoard(isa_primitives); !s.ok()) return s;
  CheckDescriptorLimit();
  StartLogbook();
  if (Status s = LoadDriver(); !s.ok()) return s;
  BuildServices();
  if (Status s = StartNetwork(); !s.ok()) return s;
  if (Status s = StartPage(); !s.ok()) return s;
  if (Status s = WatchSignals(); !s.ok()) return s;
  if (Status s = WritePorts(); !s.ok()) return s;
  notifier_.Ready(ReadyStatus());
  StartWatchdog();
  return Status::Ok();
}

void Daemon::ChooseSettings() {
  const std::string settings_path = profile_.PathOf(kSettingsFile);
  // Never opens a FIFO or device in the file's place (the store logs why
  // it refuses one).
  switch (profile_.Inspect(kSettingsFile)) {
    case IniProfileStore::FileState::kMissing:
      if (options_.board == Board::kSim) {
        // Every command works from the start; the card gets no made-up
        // station.
        demo_ = std::make_unique<DemoProfileStore>(profile_, ExampleSettingsText(), log_);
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
}

Status Daemon::OpenBoard(PortPrimitives isa_primitives) {
  const DaemonOptions& o = options_;
  // The card's ports are opened before any thread starts: port permissions
  // belong to a thread and pass only to threads created after them, and the
  // timer thread must have them for the rotor tick.
  if (o.board == Board::kIsa) {
    if (Status s = IsaPorts::Acquire(port_base_, &isa_, isa_primitives); !s.ok()) {
      return s.WithPrefix("--board isa: ");
    }
    // Left behind when zazod ends, however: --relays-off reads it then.
    if (!o.run_dir.empty()) {
      if (Status s = RecordHeldPort(o.run_dir, port_base_); !s.ok()) {
        log_.Line(Severity::kWarning, s.message() +
                                          "; after a crash --relays-off switches off the latch "
                                          "at the settings' Port, which the page may have moved");
      }
    }
    if (!o.user.empty()) {
      if (Status s = DropPrivileges(o.user); !s.ok()) return s;
      log_.Line(Severity::kNotice, "running as " + o.user);
    }
    ports_ = isa_.get();
  }
  timers_ = std::make_unique<TimerThread>();
  log_.Line(Severity::kNotice, DescribeTickPriority(timers_->priority()));
  if (timers_->priority().real_time) {
    // The tick's priority is worth little if it waits for a page fault.
    if (Status s = LockMemory(); !s.ok()) {
      log_.Line(Severity::kWarning,
                s.message() + "; the real-time tick may wait for a page to come back from swap");
    }
  }
  if (isa_ && isa_primitives.drop_capabilities != nullptr) {
    // The ports are open and the tick has its priority: nothing needs a
    // capability any more. The log's thread drops its own as it starts,
    // and the threads made from here on inherit none.
    Status s = isa_primitives.drop_capabilities();
    if (s.ok()) s = DropCapabilitiesOnTimerThread(*timers_, isa_primitives.drop_capabilities);
    if (s.ok()) {
      log_.Line(Severity::kInfo, "capabilities dropped; the card's ports stay open to zazod");
    } else {
      log_.Line(Severity::kWarning, s.message() + "; zazod runs on with them");
    }
  }
  if (o.board == Board::kSim) {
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

Status Daemon::LoadDriver() {
  driver_host_ = std::make_unique<DefaultDriverHost>();
  // The setup page's dialog service is handed to the driver: the page is
  // built before the driver and outlives it.
  page_actions_ = std::make_unique<web::PageActions>(driver_io_, log_);
  // The driver's timers go through a watcher that keeps the tick schedule's
  // figures (logged on SIGUSR1 and at shutdown).
  ticks_ = std::make_unique<TickStatistics>(*timers_, *timers_, timers_.get());
  // After each tick the driver thread publishes what the tick read (once
  // the lane is there: the driver's first ticks come before).
  ticks_->set_after_tick([this] {
    if (ThreadedDriverLane* lane = tick_lane_.load(std::memory_order_acquire)) lane->PublishSoon();
  });
  ticks_->set_tick_log(&log_);
  ticks_->set_metrics(&metrics_->tick_lateness, &metrics_->ticks_missed);
  ZazoPlatform services;
  services.ports = ports_;
  services.gate = timers_.get();
  services.clock = timers_.get();  // bounds the serial waits in time
  services.pause = &serial_pause_;
  services.timers = ticks_.get();
  services.profile = settings_;
  services.driver_host = driver_host_.get();
  services.dialogs = &page_actions_->dialogs();
  // What one dialog's OK writes reaches zlmdrv.ini in one replace.
  page_actions_->set_procedure_hooks([this] { profile_.BeginBatch(); },
                                     [this] { profile_.EndBatch(); });
  // The loaded driver reads zlmdrv.ini by its settings code, zazod by the
  // copy of the same code it was built with (settings/settings.h) and by no
  // reading of its own: the two agree for the libzazo.so built beside it. A
  // --library from another version brings its own reading of the keys.
  if (Status s = InstalledDriver::Open(options_.library, 1, services, &driver_); !s.ok()) return s;
  char port_hex[8];  // as the card's jumpers and the setup dialog write it
  std::snprintf(port_hex, sizeof port_hex, "0x%03X", static_cast<unsigned>(port_base_));
  log_.Line(Severity::kNotice,
            "driver " + options_.library + " enabled on the " +
                (options_.board == Board::kSim ? std::string("simulated board") : "card") +
                " at port " + port_hex);
  return Status::Ok();
}

void Daemon::BuildServices() {
  installed_port_ = std::make_unique<InstalledDriverPort>(*driver_, &profile_);
  if (sim_) line_port_ = std::make_unique<WireTimedDriverPort>(*installed_port_, *sim_);
  driver_port_ = std::make_unique<LoggingDriverPort>(
      line_port_ ? *line_port_ : static_cast<DriverPort&>(*installed_port_), log_,
      &metrics_->driver_calls, metrics_->radio_sides);

  RotorConfig rotor_config = ReadRotorConfig(*settings_);
  rotor_ = std::make_unique<RotorService>(*driver_port_, rotor_config, log_);
  rotor_->set_park_reader([this](RotorConfig& config) { RefreshParkSettings(*settings_, config); });
  rotor_->set_clock(timers_.get());  // the driver's timers' clock: parks are logged as they come
  rotor_->set_limits_reader(
      [this](RotorConfig& config) { RefreshRotorLimits(*settings_, config); });
  rotor_->set_fault_reader([this] { return BoardFault(); });
  radio_ = std::make_unique<RadioService>(*driver_port_, log_);
  radio_->set_fault_reader([this] { return BoardMoved(); });
  rotor_->set_observer(logbook_.get());
  rotor_->set_shared_control(options_.network.shared_control);
  radio_->set_shared_control(options_.network.shared_control);
  radio_->set_side_counts(metrics_->radio_sides);
  // What each slot serves, as the driver's open reads it, so a station with
  // one direction only is tuned in the direction it has.
  radio_->set_slot_bands([this] {
    RadioService::SlotBands bands{};
    for (std::size_t i = 0; i < bands.size(); ++i) {
      bands[i] = ReadRadioSlotSettings(*settings_, static_cast<int>(i)).bands;
    }
    return bands;
  });
  if (sim_) sim_view_ = std::make_unique<SimulatorView>(*sim_->board, &sim_->serial, *timers_);
  lane_ = std::make_unique<ThreadedDriverLane>(
      driver_io_,
      SnapshotPublisher::Parts{rotor_.get(), radio_.get(), driver_port_.get(), sim_view_.get()});
  lane_->publisher().set_observer([this](const DriverSnapshot& snapshot, bool after_tick) {
    logbook_->Published(snapshot, after_tick);
    if (sim_) {
      std::int64_t bytes[2];
      std::int64_t overruns[2];
      for (int i = 0; i < 2; ++i) {
        bytes[i] = sim_->serial.delivered(i);
        overruns[i] = sim_->serial.overruns(i);
        metrics_->serial_bytes[i].store(bytes[i], std::memory_order_relaxed);
        metrics_->serial_overruns[i].store(overruns[i], std::memory_order_relaxed);
        if (const std::int64_t off = sim_->serial.last_off_wire_micros(i); off >= 0) {
          metrics_->serial_off_wire_us[i].store(MonotonicMicros() - (timers_->NowMicros() - off),
                                                std::memory_order_relaxed);
        }
      }
      side_lines_.Update(radio_->open_bands(), *settings_, bytes, overruns, metrics_->radio_sides);
      metrics_->serial_known.store(true, std::memory_order_relaxed);
    }
  });
  lane_->publisher().Publish();
  tick_lane_.store(lane_.get(), std::memory_order_release);
}

Status Daemon::BoardFault() const {
  if (Status moved = BoardMoved(); !moved.ok()) return moved;
  return ticks_->tick_refused()
             ? Status::Error(StatusCode::kUnavailable,
                             "the platform refused the rotor's tick timer, so no relay can be "
                             "switched on or off")
             : Status::Ok();
}

Status Daemon::StartNetwork() {
  const unsigned network_threads = NetworkThreadCount(options_.network.io_threads, cores_);
  try {
    network_ = std::make_unique<NetworkLoops>(network_threads, BusyPoll(options_.network, cores_));
  } catch (const boost::system::system_error& e) {
    return Status::FromErrorCode(
        "cannot make " + std::to_string(network_threads) + " network loops",
        std::error_code(e.code().value(), std::system_category()));
  }
  const web::WebServerOptions page = PageOptions(options_);
  network_->ReserveSockets(2 * options_.network.max_clients + page.max_connections +
                           page.max_pending);
  servers_ =
      std::make_unique<HamlibServers>(*network_, *lane_, *rotor_, *radio_, options_.network,
                                      session_ids_, log_, &metrics_->rotctld, &metrics_->rigctld);
  // Says so in the log at once when the driver's enable found no tick.
  (void)rotor_->Fault();
  if (Status s = servers_->Start(); !s.ok()) return s;
  return StartSerialServers();
}

Status Daemon::StartPage() {
  const DaemonOptions& o = options_;
  page_host_ = std::make_unique<WebPageHost>(
      *driver_port_, *rotor_, *lane_, *settings_, sim_ ? sim_->board.get() : nullptr, *timers_,
      [this] { return profile_.SaveStatus(); }, [this] { return ReloadNow(); });
  page_host_->set_refusals(&servers_->refusals());
  page_host_->set_radio(radio_.get());
  page_seat_ = network_->Assign();
  web::WebServerOptions page_options = PageOptions(o);
  page_options.metrics = [this] { return MetricsPage(); };
  page_options.journal = [this](std::string_view path) { return JournalPage(path); };
  page_options.session_ids = &session_ids_;
  page_ =
      std::make_unique<web::WebPresenter>(page_seat_.loop(), *page_actions_, page_options, log_);
  if (Status s = page_->Start(*page_host_); !s.ok()) return s;
  page_actions_->Start(*page_host_);
  const std::string host_part =
      o.network.bind.find(':') != std::string::npos ? "[" + o.network.bind + "]" : o.network.bind;
  // The address without the token: the token is never logged.
  log_.Line(Severity::kNotice, "setup page on http://" + host_part + ":" +
                                   std::to_string(page_->port()) + "/" +
                                   (o.web.http_token.empty() ? "" : " (open it with ?token=...)"));
  if (!web::IsLoopbackAddress(o.network.bind)) {
    log_.Line(Severity::kWarning,
              "the setup page listens off this machine's loopback: whoever has its token can "
              "change the settings and move the rotor");
  }
  return Status::Ok();
}

Status Daemon::BoardMoved() const {
  if (!isa_ || isa_->first_refused_port() < 0) return Status::Ok();
  // The setup dialog moved the board: the relays at the old address are off
  // (IsaPorts saw to it) and the new ports cannot be opened, so nothing the
  // driver reads or sends from now on reaches the card.
  return Status::Error(StatusCode::kUnavailable,
                       "the settings moved the board from Port " + Hex(port_base_) + " (port " +
                           Hex(static_cast<std::uint16_t>(isa_->first_refused_port())) +
                           " was refused); the relays at " + Hex(port_base_) +
                           " are off; restart zazod to use the new address");
}

void Daemon::StartLogbook() {
  metrics_ = std::make_unique<StationMetrics>();
  metrics_->start_time_s = std::chrono::duration_cast<std::chrono::seconds>(
                               std::chrono::system_clock::now().time_since_epoch())
                               .count();
  relay_meter_ = std::make_unique<RelayMeter>(
      *ports_, static_cast<std::uint16_t>(port_base_ + kLatchPort), *timers_);
  ports_ = relay_meter_.get();
  profile_.set_save_observer([this](std::string_view path, std::string_view keys, bool ok) {
    if (ok) {
      metrics_->saves_ok.Add();
      log_.Line(Severity::kNotice,
                "settings: saved " + std::string(keys) + " to " + std::string(path));
    } else {
      // The store has logged why.
      metrics_->saves_failed.Add();
    }
  });
  if (options_.journal.enabled) {
    if (Status s = JournalWriter::Start(options_.journal, log_, &journal_); !s.ok()) {
      // The journal records; it does not steer. Pointing goes on without it.
      log_.Line(Severity::kError, "journal: cannot open " + options_.journal.path + ": " +
                                      s.message() + "; passes are not recorded");
    }
  } else {
    log_.Line(Severity::kInfo, "journal: off (--journal off); passes are not recorded");
  }
  logbook_ = std::make_unique<Logbook>(
      Logbook::Parts{timers_.get(), relay_meter_.get(), journal_.get(), metrics_.get(), &log_});
}

std::string Daemon::MetricsPage() const {
  MetricsSources sources;
  sources.station = metrics_.get();
  sources.snapshot = &lane_->lock();
  sources.relays = relay_meter_.get();
  sources.journal = journal_.get();
  sources.rotctld_clients = [this] { return servers_->rotctld_clients(); };
  sources.rigctld_clients = [this] { return servers_->rigctld_clients(); };
  sources.version = VersionText();
  return RenderMetrics(sources);
}

std::optional<std::string> Daemon::JournalPage(std::string_view path) const {
  if (!journal_) return std::string(R"({"passes":[],"journal":"off"})");
  struct stat st {};
  if (::stat(journal_->path().c_str(), &st) != 0) {
    // Made at the first pass: until then there is none to list.
    if (path == "/journal/passes") return std::string(R"({"passes":[]})");
    return std::nullopt;
  }
  std::unique_ptr<journal::JournalStore> store;
  if (Status s = journal::JournalStore::Open(journal_->path(), journal::JournalStore::Access::kRead,
                                             &store);
      !s.ok()) {
    return std::nullopt;
  }
  std::string out;
  constexpr std::string_view kPass = "/journal/pass/";
  if (path == "/journal/passes") {
    if (!journal::PassListJson(*store, 50, &out).ok()) return std::nullopt;
    // With each motor's latest speed against its usual one.
    nlohmann::json list = nlohmann::json::parse(out, nullptr, false);
    nlohmann::json health = nlohmann::json::array();
    static constexpr const char* kAxis[journal::kMotions] = {"azimuth", "azimuth", "elevation",
                                                             "elevation"};
    static constexpr const char* kDirection[journal::kMotions] = {"right", "left", "up", "down"};
    for (int m = 0; m < journal::kMotions; ++m) {
      const RotorHealth::Reading h = journal_->health().Read(static_cast<journal::Motion>(m));
      if (!h.known) continue;
      health.push_back({{"axis", kAxis[m]},
                        {"direction", kDirection[m]},
                        {"speed_deg_s", h.speed_deg_s},
                        {"median_deg_s", h.compared ? nlohmann::json(h.median_deg_s) : nullptr},
                        {"passes", h.passes},
                        {"slow", h.slow},
                        {"pass", h.pass}});
    }
    list["health"] = health;
    return list.dump();
  }
  if (path.substr(0, kPass.size()) == kPass) {
    const std::string_view digits = path.substr(kPass.size());
    std::int64_t id = 0;
    if (digits.empty() || digits.size() > 15) return std::nullopt;
    for (char c : digits) {
      if (c < '0' || c > '9') return std::nullopt;
      id = id * 10 + (c - '0');
    }
    if (!journal::PassJson(*store, id, &out).ok()) return std::nullopt;
    return out;
  }
  return std::nullopt;
}

Status Daemon::WritePorts() {
  if (options_.port_file.empty()) return Status::Ok();
  // Written once every server listens and the signals are handled, so a
  // reader that finds the file can connect to each port, or signal zazod,
  // at once (how tests and scripts use port 0).
  ListeningPorts listening = {
      {"rotctld", rotctld_port()}, {"rigctld", rigctld_port()}, {"http", http_port()}};
  if (servers_->rigctld_tx_port() != 0) {
    listening.push_back({"rigctld-tx", servers_->rigctld_tx_port()});
  }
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
  const web::WebServerOptions page = PageOptions(options_);
  DescriptorNeeds needs;
  needs.max_clients = options_.network.max_clients;
  needs.page_connections = page.max_connections + page.max_pending;
  needs.network_loops = NetworkThreadCount(options_.network.io_threads, cores_);
  if (const std::string shortfall = FitDescriptorLimit(needs); !shortfall.empty()) {
    log_.Line(Severity::kWarning, shortfall);
  }
}

void Daemon::StartWatchdog() {
  const std::chrono::microseconds interval = ServiceNotifier::WatchdogInterval();
  if (interval.count() <= 0) return;
  log_.Line(Severity::kInfo, "watchdog: alive every " + std::to_string(interval.count() / 1000) +
                                 " ms while the driver thread and the network loops turn");
  watchdog_ = std::make_unique<Watchdog>(driver_io_, *network_, [this] { notifier_.Alive(); });
  watchdog_->Start(interval);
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
  (void)ReloadNow();  // the log says how it went
}

Status Daemon::ReloadNow() {
  if (stopped_) return Status::Error(StatusCode::kUnavailable, "zazod is stopping");
  if (installed_port_->calls_in_progress() > 0) {
    return Status::Error(StatusCode::kUnavailable, "the setup dialog is open");
  }
  notifier_.Reloading();
  log_.Line(Severity::kNotice,
            "reload: closing the driver and loading it again with the settings file as it is now");
  const std::uint16_t port = PortBaseOf(*settings_);
  if (port != port_base_) {
    const std::string why = "the settings move the board from Port " + Hex(port_base_) + " to " +
                            Hex(port) + ", which takes a restart of zazod";
    log_.Line(Severity::kWarning, "reload refused: " + why + "; the driver runs on as it was");
    notifier_.Ready(ReadyStatus());
    return Status::Error(StatusCode::kUnavailable, why);
  }
  // Every connection stays; the driver's tracking ends and the radios
  // close first. The rotor's targets and trackers carry over.
  rotor_->Suspend();
  radio_->Close();
  Status s = driver_->Reload(&log_);
  if (!s.ok()) {
    log_.Line(Severity::kError, "reload failed: " + s.message() + "; the relays are off; stopping");
    exit_code_ = 1;
    Stop();
    return s;
  }
  rotor_->set_config(ReadRotorConfig(*settings_));
  rotor_->Resume("reload");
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
  return signals_.Start(WatchedSignals(), [this](int signal_number) { OnSignal(signal_number); });
}

void Daemon::OnSignal(int signal_number) {
  if (stopped_) return;
  switch (RoleOf(signal_number)) {
    case SignalRole::kReload:
      log_.Line(Severity::kNotice, SignalName(signal_number) + ": reloading");
      Reload();
      break;
    case SignalRole::kReport:
      log_.Line(Severity::kInfo, TickStatistics::Describe(ticks_->Read()));
      break;
    case SignalRole::kStop:
    case SignalRole::kNone:  // the reader delivers only watched ones
      log_.Line(Severity::kNotice, SignalName(signal_number) + ": stopping");
      Stop();
      break;
  }
}

void Daemon::Run() {
  // From here on this thread makes every call into the driver.
  NameThisThread(kDriverThreadName);
  installed_port_->driver_thread().Detach();
  network_->Start(BlockAllSignalsInThisThread);
  const std::size_t threads = network_->size();
  const auto busy_poll =
      std::chrono::duration_cast<std::chrono::microseconds>(network_->busy_poll()).count();
  log_.Line(Severity::kInfo, "driver thread and " + std::to_string(threads) + " network thread" +
                                 (threads == 1 ? "" : "s") + " serving on " + cores_.Describe() +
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
  for (const SerialRotorServed& served : o.served) {
    const SerialCommandSetKind& set = *served.set;
    SerialServerOptions s;
    s.name = set.name;
    s.where = served.where;
    s.line = o.line;
    s.after_change = [this] { lane_->publisher().Publish(); };
    const SerialCommandSetConfig config{served.model, o.version};
    serial_servers_.push_back(std::make_unique<SerialServer>(
        driver_io_, s,
        [this, &set, config, idle = o.idle](const std::string& port_name) {
          return std::make_unique<SerialRotorSession>(*rotor_, session_ids_.Next(),
                                                      set.make(config), idle,
                                                      std::string(set.name) + " " + port_name);
        },
        log_));
    if (Status st = serial_servers_.back()->Start(); !st.ok()) {
      return st.WithPrefix("--" + std::string(set.option) + ": ");
    }
  }
  return Status::Ok();
}

void Daemon::CloseSessions() {
  // Closing the sessions ends any tracking; the driver closes with the
  // daemon.
  if (servers_) servers_->Stop();
  for (const std::unique_ptr<SerialServer>& line : serial_servers_) line->Stop();
  // An open setup dialog is cancelled as the loop stops under it, and no
  // dialog outlives the driver's close.
  if (page_) page_->Stop();
  if (page_actions_) page_actions_->Stop();
}

void Daemon::Stop() {
  boost::asio::post(driver_io_, [this] {
    if (stopped_) return;
    stopped_ = true;
    notifier_.Stopping();
    CloseSessions();
    signals_.Stop();
    if (watchdog_) watchdog_->Stop();
    if (reload_retry_) reload_retry_->cancel();
    driver_io_.stop();
  });
}

std::uint16_t Daemon::rotctld_port() const { return servers_->rotctld_port(); }
std::uint16_t Daemon::rigctld_port() const { return servers_->rigctld_port(); }
std::uint16_t Daemon::http_port() const { return page_->port(); }

Daemon::~Daemon() {
  CloseSessions();
  if (network_) network_->Stop();
  // The driver thread has stopped: its serial lines close here.
  serial_servers_.clear();
  page_.reset();
  page_seat_ = {};  // its loop goes below
  page_host_.reset();
  watchdog_.reset();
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
