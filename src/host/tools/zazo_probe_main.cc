// zazo-probe: loads the driver library the way the installable-driver
// interface does, enables it on the simulated board with every port access
// printed, asks each device what it is, sets a rotor target, lets the rotor
// tick run for a moment, and closes the driver again.
//
//   zazo-probe [--library PATH] [--config-dir DIR] [--seconds N]
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "host/linux/timer_thread.h"
#include "host/loader/driver_library.h"
#include "platform/ini_profile_store.h"
#include "platform/logger.h"
#include "platform/platform.h"
#include "settings/settings.h"
#include "sim/simulated_board.h"
#include "sim/simulated_serial.h"
#include "zazo/zazo.h"

#ifndef ZAZO_DEFAULT_LIBRARY
// Used unless the build defines its own name; --library overrides either at run time.
#define ZAZO_DEFAULT_LIBRARY "libzazo.so"
#endif

namespace zazo {
namespace {

// The simulated board, with every access printed. The host and the timer
// thread both come here; one lock keeps the board and the lines whole.
class PrintingPorts : public PortIo {
 public:
  explicit PrintingPorts(PortIo& board) : board_(board) {}
  std::uint8_t ReadPort(std::uint16_t port) override {
    // The access, the count and the printed line share one lock hold, so the output lists accesses
    // in the order the board saw them, even when the main and timer threads compete.
    std::lock_guard lock(mu_);
    const std::uint8_t value = board_.ReadPort(port);
    ++accesses_;
    std::printf("in  0x%03X -> 0x%02X\n", port, value);
    return value;
  }
  void WritePort(std::uint16_t port, std::uint8_t value) override {
    std::lock_guard lock(mu_);
    board_.WritePort(port, value);
    ++accesses_;
    std::printf("out 0x%03X <- 0x%02X\n", port, value);
  }
  int accesses() const {
    // The timer thread may be counting an access at this moment, so even a read takes the lock;
    // that is why mu_ is mutable.
    std::lock_guard lock(mu_);
    return accesses_;
  }

 private:
  // Borrowed, not owned: the board must outlive this wrapper.
  PortIo& board_;
  mutable std::mutex mu_;
  int accesses_ = 0;
};

// The settings store's complaints, with their severity, on stderr.
class StderrLogger : public Logger {
 public:
  void Line(Severity severity, std::string_view text) override {
    std::fprintf(stderr, "zazo-probe: %s: %.*s\n", SeverityName(severity),
                 static_cast<int>(text.size()), text.data());
  }
};

// Answers each default-processing call from the driver by printing its arguments and returning 0,
// so a run shows which messages the driver passes on.
class PrintingDriverHost : public DriverHost {
 public:
  std::int32_t DefDriverProc(std::uint32_t driver_id, std::uint16_t driver_handle,
                             std::uint16_t message, std::intptr_t lparam1,
                             std::intptr_t lparam2) override {
    std::printf("DefDriverProc(%u, %u, %u, %ld, %ld)\n", static_cast<unsigned>(driver_id),
                static_cast<unsigned>(driver_handle), static_cast<unsigned>(message),
                static_cast<long>(lparam1), static_cast<long>(lparam2));
    return 0;
  }
};

// An absolute XDG_CONFIG_HOME wins: "/srv/cfg" gives "/srv/cfg/zazo". A relative or empty one is
// ignored in favour of HOME, and with HOME unset the result is "./.config/zazo".
std::string DefaultConfigDir() {
  const char* xdg = std::getenv("XDG_CONFIG_HOME");
  if (xdg != nullptr && *xdg == '/') return std::string(xdg) + "/zazo";
  const char* home = std::getenv("HOME");
  return std::string(home != nullptr ? home : ".") + "/.config/zazo";
}

int Usage() {
  std::fprintf(stderr, "usage: zazo-probe [--library PATH] [--config-dir DIR] [--seconds N]\n");
  return 2;
}

int Main(int argc, char** argv) {
  std::string library = ZAZO_DEFAULT_LIBRARY;
  std::string config_dir = DefaultConfigDir();
  double seconds = 2.2;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (i + 1 >= argc) return Usage();
    if (arg == "--library") {
      library = argv[++i];
    } else if (arg == "--config-dir") {
      config_dir = argv[++i];
    } else if (arg == "--seconds") {
      char* end = nullptr;
      seconds = std::strtod(argv[++i], &end);
      if (end == nullptr || *end != '\0' || !(seconds >= 0 && seconds <= 3600)) return Usage();
    } else {
      return Usage();
    }
  }
  std::setvbuf(stdout, nullptr, _IOLBF, 0);

  StderrLogger log;
  IniProfileStore profile(config_dir, &log);
  PrintingDriverHost host;
  // Destroyed first once the driver is closed, so no tick outlives the rest.
  TimerThread timers;
  // The board sits where the settings say the card is.
  sim::SimulatedSerial serial;
  sim::SimulatedBoard board(timers, &serial, ReadPortBase(profile));
  PrintingPorts ports(board);
  ZazoPlatform services;
  services.ports = &ports;
  services.gate = &timers;
  services.timers = &timers;
  services.profile = &profile;
  services.driver_host = &host;

  std::printf("settings: %s/zlmdrv.ini\n", config_dir.c_str());
  std::printf("loading %s: LIBRARYINIT, DRV_LOAD, DRV_ENABLE, DRV_OPEN\n", library.c_str());
  std::unique_ptr<InstalledDriver> driver;
  if (Status s = InstalledDriver::Open(library, 1, services, &driver); !s.ok()) {
    std::fprintf(stderr, "zazo-probe: %s\n", s.message().c_str());
    return 1;
  }
  std::printf("enabled; %d port accesses so far\n", ports.accesses());
  std::printf("ROTORMESSAGE(0, ROTOR_QUERY) = %u\n",
              static_cast<unsigned>(driver->exports().RotorMessage(0, ROTOR_QUERY, 0, 0)));
  std::printf("RADIOMESSAGE(0, RADIO_QUERY) = %d\n",
              driver->exports().RadioMessage(0, RADIO_QUERY, 0, 0, 0, 0));
  std::printf("DRV_QUERYCONFIGURE = %d\n", driver->SendDriverMessage(DRV_QUERYCONFIGURE));
  std::printf("ROTOR_SET_TARGET(30, 10) = 0x%04X\n",
              static_cast<unsigned>(driver->exports().RotorMessage(0, ROTOR_SET_TARGET, 30, 10)));
  std::printf("running the rotor tick for %.1f s\n", seconds);
  std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
  std::int16_t azimuth = 0, elevation = 0;
  const unsigned status = driver->exports().RotorMessage(
      0, ROTOR_GET_POSITION, reinterpret_cast<std::intptr_t>(&azimuth),
      reinterpret_cast<std::intptr_t>(&elevation));
  std::printf("ROTOR_GET_POSITION: azimuth %d, elevation %d, status 0x%04X\n", azimuth, elevation,
              status);
  std::printf("closing: DRV_CLOSE, DRV_DISABLE, DRV_FREE, WEP, unload\n");
  driver->Close();
  std::printf("done; %d port accesses, %d timers left\n", ports.accesses(), timers.live_timers());
  return timers.live_timers() == 0 ? 0 : 1;
}

}  // namespace
}  // namespace zazo

int main(int argc, char** argv) { return zazo::Main(argc, argv); }
