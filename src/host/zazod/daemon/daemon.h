#ifndef ZAZO_HOST_ZAZOD_DAEMON_DAEMON_H_
#define ZAZO_HOST_ZAZOD_DAEMON_DAEMON_H_

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "host/common/logger.h"
#include "host/common/session_id.h"
#include "host/linux/isa_ports.h"
#include "host/linux/sleeping_pause.h"
#include "host/linux/usable_cores.h"
#include "host/zazod/daemon/daemon_options.h"
#include "host/zazod/daemon/demo_profile.h"
#include "host/zazod/daemon/radio_side_lines.h"
#include "host/zazod/daemon/service_notifier.h"
#include "host/zazod/daemon/signal_reader.h"
#include "host/zazod/driver/driver_port.h"
#include "host/zazod/net/boost_asio.h"
#include "host/zazod/net/network_loops.h"
#include "platform/ini_profile_store.h"
#include "platform/platform.h"
#include "platform/status.h"

namespace zazo {
class InstalledDriver;
class TimerThread;
namespace web {
class PageActions;
class WebPresenter;
}  // namespace web
namespace sim {
class SimulatedBoard;
}
}  // namespace zazo

namespace zazo::zazod {

class HamlibServers;
class JournalWriter;
class Logbook;
class RelayMeter;
struct StationMetrics;
class SerialServer;
class InstalledDriverPort;
class LoggingDriverPort;
class RadioService;
class RotorService;
class SimFaults;
class SimulatedHardware;
class SimulatorView;
class ThreadedDriverLane;
class TickStatistics;
class Watchdog;
class WebPageHost;

// zazod as one object: the board (simulated or the card), the timer thread,
// the loaded driver, the rotctld and rigctld servers and the setup page.
//
// Start builds the parts in dependency order and brings them up; the
// destructor takes them down in reverse: sessions closed (tracking ends),
// page stopped, driver closed (DRV_CLOSE, DRV_DISABLE: timers off, relays
// off; DRV_FREE, WEP), timer thread joined, board released. Every exit path
// therefore leaves the relays off.
//
// Threads: the thread that calls Run is the driver thread: it makes every
// call into the library while Run serves (Start's come before it, the
// destructor's after it, from the thread that owns the Daemon), one at a
// time, in arrival order, and runs the setup page's actions, its modal dialogs, the
// signals and the reload. Run starts the network threads (--io-threads),
// each with a loop of its own, for the rotctld and rigctld clients and the
// setup page's sessions; they answer reads from the driver's snapshot and
// queue changes to the driver thread. The timer thread runs the tick, and
// after each tick the driver thread publishes a fresh snapshot.
//
// Run serves until Stop (any thread) or a terminating signal (SIGINT,
// SIGTERM, SIGQUIT, SIGUSR2, SIGXCPU and the other catchable ones whose
// default is to end the process); SIGUSR1 logs the tick statistics; SIGHUP
// reloads the driver (Reload). Under a service manager ($NOTIFY_SOCKET) it
// notifies readiness once the servers listen, the reload, the stop, and
// feeds the watchdog ($WATCHDOG_USEC) while the host loop turns. A test
// builds it with ports 0 and reads the ports chosen.
class Daemon {
 public:
  // Brings zazod up. On failure nothing stays acquired and the Status says
  // what failed, in one line for the log.
  static Status Start(const DaemonOptions& options, Logger& log, std::unique_ptr<Daemon>* out,
                      PortPrimitives isa_primitives = RealPortPrimitives());
  ~Daemon();
  Daemon(const Daemon&) = delete;
  Daemon& operator=(const Daemon&) = delete;

  // Serves until stopped. Call once; the calling thread becomes the
  // driver thread.
  void Run();
  // Ends Run: closes every session and stops the loop. Any thread.
  void Stop();
  // What main returns once Run is over: 0, or 1 after a reload that failed.
  int exit_code() const { return exit_code_; }

  // Closes the driver and loads it again with the settings file as it is
  // now, every connection kept (what SIGHUP does): tracking ends and the
  // radios close, DRV_CLOSE, DRV_DISABLE (timers and relays off), DRV_FREE,
  // WEP, then LIBRARYINIT, DRV_LOAD, DRV_ENABLE, DRV_OPEN, each step
  // logged. A settings file that moves the board to another Port is not
  // reloaded (the board stays open where it is; a restart moves it). A
  // reload that fails leaves the driver closed and stops the daemon with
  // exit code 1. Host loop only.
  void Reload();
  // The reload itself, now: refused inside a driver call (the setup
  // dialog) and when the settings move the board. The page's "Restore the
  // saved settings" comes here.
  Status ReloadNow();

  std::uint16_t rotctld_port() const;
  std::uint16_t rigctld_port() const;
  std::uint16_t http_port() const;

 private:
  Daemon(const DaemonOptions& options, Logger& log);
  // Start's steps, in order; a failed one ends Open, and the destructor
  // takes down what the earlier ones built.
  Status Open(PortPrimitives isa_primitives);
  // The settings file, or the demo profile on a first run on the simulator.
  void ChooseSettings();
  // The card's ports (and the drop to --user), or the simulated board; the
  // timer thread in between.
  Status OpenBoard(PortPrimitives isa_primitives);
  // Raises the open-file limit as far as the connections want; logs when
  // it stays short.
  void CheckDescriptorLimit();
  // The page's driver side, the tick's watcher and libzazo.so, enabled.
  Status LoadDriver();
  // The rotor and radio services, the lane into the driver thread and the
  // first snapshot.
  void BuildServices();
  // The network loops, the hamlib servers and the serial rotor lines.
  Status StartNetwork();
  Status StartSerialServers();
  // The setup page.
  Status StartPage();
  Status WatchSignals();
  // Writes --port-file, if given, once everything is up.
  Status WritePorts();
  void StartWatchdog();

  void OnSignal(int signal_number);
  // Why the rotor cannot move, from the board's side: a Port the setup
  // moved the board to, or a refused tick timer; Ok otherwise.
  Status BoardFault() const;
  // Ok, or why the card's ports are not the driver's any more (the radios'
  // fault: nothing the driver sends reaches them).
  Status BoardMoved() const;
  // Closes every session and the setup page: the first step of both Stop
  // and the destructor. Again does nothing more.
  void CloseSessions();
  std::string ReadyStatus() const;
  void StartLogbook();
  // GET /metrics and /journal/... on the page's server (network thread).
  std::string MetricsPage() const;
  std::optional<std::string> JournalPage(std::string_view path) const;

  // Declared in the order they depend on each other, so they are destroyed
  // in reverse. The parts that can fail, or that must wait for another
  // (the timer thread starts only once the card's ports are open: port
  // permissions pass only to threads created after them), are built by
  // Open and held by pointer.
  const DaemonOptions options_;
  Logger& log_;
  SessionIds session_ids_;  // every server's sessions draw from it
  // The driver thread's loop: driver work, the page, signals.
  boost::asio::io_context driver_io_;
  IniProfileStore profile_;
  // A first run on the simulated board reads a demo profile until the first
  // save; every reader of the settings goes through settings_.
  std::unique_ptr<DemoProfileStore> demo_;
  ProfileStore* settings_ = &profile_;
  std::uint16_t port_base_ = 0;
  std::unique_ptr<IsaPorts> isa_;
  std::unique_ptr<TimerThread> timers_;
  CoreBudget cores_ = UsableCores();  // what the network threads and their polling follow
  SleepingPause serial_pause_;        // the driver's serial waits sleep through a byte's wire time
  std::unique_ptr<SimulatedHardware> sim_;
  std::unique_ptr<SimFaults> faults_;  // between the driver and the simulated board
  PortIo* ports_ = nullptr;            // what the driver's port accesses reach
  // The station's figures and the pass journal: they outlive the driver
  // and the sessions, whose last acts (the end of a pass) they record.
  std::unique_ptr<StationMetrics> metrics_;
  std::unique_ptr<RelayMeter> relay_meter_;  // in front of ports_, on the latch
  std::unique_ptr<JournalWriter> journal_;   // null: --journal off, or it failed to open
  std::unique_ptr<Logbook> logbook_;
  std::unique_ptr<DriverHost> driver_host_;
  // The setup page's driver side: its dialog service outlives the driver.
  std::unique_ptr<web::PageActions> page_actions_;
  std::unique_ptr<TickStatistics> ticks_;
  std::atomic<ThreadedDriverLane*> tick_lane_{nullptr};  // lane_, for the timer thread
  std::unique_ptr<InstalledDriver> driver_;
  std::unique_ptr<InstalledDriverPort> installed_port_;
  // On the simulated board: installed_port_, finishing each radio command's
  // wire time.
  std::unique_ptr<DriverPort> line_port_;
  std::unique_ptr<LoggingDriverPort> driver_port_;  // what the sessions call: -vv logs it
  std::unique_ptr<RotorService> rotor_;             // driver thread only, as the radio
  std::unique_ptr<RadioService> radio_;
  std::unique_ptr<SimulatorView> sim_view_;  // what the snapshot shows of the simulated board
  RadioSideLines side_lines_;  // each radio side's share of the lines' bytes (driver thread)
  std::unique_ptr<ThreadedDriverLane> lane_;
  // The network threads and their loops. After the lane and the services:
  // a session whose last handler goes with a loop still reaches them.
  std::unique_ptr<NetworkLoops> network_;
  // The setup page's loop: it counts as a connection there.
  NetworkLoops::Seat page_seat_;
  std::unique_ptr<HamlibServers> servers_;
  // The serial rotor lines run on the driver thread's loop: their sessions
  // call the rotor service directly, and a serial line's few bytes a second
  // cost that thread nothing worth moving.
  std::vector<std::unique_ptr<SerialServer>> serial_servers_;  // one per command set served
  std::unique_ptr<WebPageHost> page_host_;
  // The setup page's sessions, on a network loop: gone before the network
  // loops, and before what their status reads.
  std::unique_ptr<web::WebPresenter> page_;
  SignalReader signals_;
  ServiceNotifier notifier_;
  // Asks the driver thread's loop and every network loop after their
  // health, under a service manager's watchdog.
  std::unique_ptr<Watchdog> watchdog_;
  // A reload asked for during a driver call (the setup dialog) waits here.
  std::unique_ptr<boost::asio::steady_timer> reload_retry_;
  bool reload_waiting_ = false;
  bool stopped_ = false;  // driver thread only
  int exit_code_ = 0;
};

}  // namespace zazo::zazod

#endif  // ZAZO_HOST_ZAZOD_DAEMON_DAEMON_H_
