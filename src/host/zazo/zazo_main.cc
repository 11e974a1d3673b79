// zazo: a command-line client of zazod's rotctld and rigctld servers.

#include <unistd.h>

#include <CLI/CLI.hpp>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <thread>

#include "host/common/radio_band.h"
#include "host/common/version.h"
#include "host/zazo/line_client.h"

namespace zazo::cli {
namespace {

using Clock = std::chrono::steady_clock;

struct Common {
  std::string host = "127.0.0.1";
  int port = 0;  // 0: the service's own port
  int rotor_port = 4533;
  int radio_port = 4532;
  double timeout = 3.0;
};

// Every failure ends here: one line on stderr and a non-zero exit.
[[noreturn]] void Fail(const std::string& message) {
  std::fprintf(stderr, "zazo: %s\n", message.c_str());
  std::exit(1);
}
[[noreturn]] void Fail(const Status& failure) { Fail(failure.message()); }

void Connect(LineClient& client, const Common& c, int default_port) {
  int port = c.port != 0 ? c.port : default_port;
  Status s = client.Connect(c.host, static_cast<std::uint16_t>(port),
                            std::chrono::milliseconds(static_cast<long long>(c.timeout * 1000)));
  if (!s.ok()) Fail(s);
}

std::vector<std::string> Get(LineClient& client, const std::string& request, int lines) {
  std::vector<std::string> reply;
  if (Status s = client.Request(request, lines, &reply); !s.ok()) Fail(s);
  return reply;
}

// A reason for an RPRT code the server gave a request, as the user should
// read it; empty: hamlib's own text for the code will do.
using Explain = std::function<std::string(int code)>;

void Set(LineClient& client, const std::string& request, const Explain& explain = nullptr) {
  Status error = client.Set(request);
  if (error.ok()) return;
  if (explain && client.last_code() != 0) {
    std::string why = explain(client.last_code());
    if (!why.empty()) {
      Fail(why + " ('" + request + "': RPRT " + std::to_string(client.last_code()) + ")");
    }
  }
  Fail(error);
}

std::string Number(double v) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", v);
  return text;
}

// The ranges the rotor takes, from the same \dump_state hamlib's NET rotctl
// reads on open: the azimuth the driver wraps, the elevation as calibrated.
struct RotorLimits {
  double min_az = -180, max_az = 450, min_el = 0, max_el = 180;
};

RotorLimits ReadLimits(LineClient& client) {
  std::vector<std::string> lines;
  if (Status s = client.RequestUntil("\\dump_state", "done", 64, &lines); !s.ok()) Fail(s);
  RotorLimits l;
  for (const std::string& line : lines) {
    const std::size_t eq = line.find('=');
    if (eq == std::string::npos) continue;
    const std::string key = line.substr(0, eq);
    const double value = std::atof(line.c_str() + eq + 1);
    if (key == "min_az") l.min_az = value;
    if (key == "max_az") l.max_az = value;
    if (key == "min_el") l.min_el = value;
    if (key == "max_el") l.max_el = value;
  }
  return l;
}

void CheckTarget(const RotorLimits& l, double az, double el) {
  if (!std::isfinite(az) || az < l.min_az || az > l.max_az) {
    Fail("azimuth " + Number(az) + " is outside the range the rotor takes, " + Number(l.min_az) +
         " to " + Number(l.max_az) + " degrees");
  }
  if (!std::isfinite(el) || el < l.min_el || el > l.max_el) {
    Fail("elevation " + Number(el) + " is outside the rotor's calibrated range, " +
         Number(l.min_el) + " to " + Number(l.max_el) + " degrees");
  }
}

struct RotorReading {
  double azimuth;
  double elevation;
  std::string status;  // "IDLE", "TRACKING", plus "STALL_AZIM"/"STALL_ELEV"
};

RotorReading ReadRotor(LineClient& client) {
  std::vector<std::string> p = Get(client, "p", 2);
  std::vector<std::string> s = Get(client, "\\get_status", 1);
  return {std::atof(p[0].c_str()), std::atof(p[1].c_str()), s[0]};
}

// Shortest angle between two azimuths, 0..180.
double AzimuthError(double a, double b) {
  double d = std::fmod(std::fabs(a - b), 360.0);
  return d > 180.0 ? 360.0 - d : d;
}

std::string Degrees(double v) {
  char text[32];
  std::snprintf(text, sizeof text, "%.0f", v);
  return text;
}

void DrawBar(double done, const RotorReading& r, double az, double el) {
  const int width = 30;
  int filled = static_cast<int>(std::lround(std::clamp(done, 0.0, 1.0) * width));
  std::string bar(static_cast<std::size_t>(filled), '#');
  bar.append(static_cast<std::size_t>(width - filled), '.');
  std::fprintf(stderr, "\r[%s] az %s -> %s  el %s -> %s ", bar.c_str(), Degrees(r.azimuth).c_str(),
               Degrees(az).c_str(), Degrees(r.elevation).c_str(), Degrees(el).c_str());
  std::fflush(stderr);
}

// The rotor has stopped when its reading stays the same this long: three
// of the driver's idle samples (one a second) and a margin, so an axis that
// turns slowly still shows a change in between.
constexpr auto kStoppedAfter = std::chrono::milliseconds(3500);
// ... and has stopped short of its target when it stays put this long.
constexpr auto kStoppedShortAfter = std::chrono::seconds(10);

int RotorGoto(const Common& c, double az, double el, bool wait, double tolerance,
              double wait_timeout) {
  LineClient client;
  Connect(client, c, c.rotor_port);
  CheckTarget(ReadLimits(client), az, el);
  char request[64];
  std::snprintf(request, sizeof request, "P %.2f %.2f", az, el);
  Set(client, request, [&](int code) -> std::string {
    // Checked above against the same limits: they changed in between.
    if (code == -1)
      return "the rotor refused az " + Number(az) + " el " + Number(el) +
             ": its range changed (a new calibration?); try again";
    return {};
  });
  if (!wait) return 0;

  // The daemon takes any azimuth and the rotor reports 0..359.
  const double target_az = std::fmod(std::fmod(az, 360.0) + 360.0, 360.0);
  const bool bar = ::isatty(STDERR_FILENO) != 0;
  RotorReading first = ReadRotor(client);
  const double start_error =
      std::max(AzimuthError(first.azimuth, target_az), std::fabs(first.elevation - el));
  RotorReading last = first;
  Clock::time_point last_move = Clock::now();
  const Clock::time_point deadline =
      Clock::now() + std::chrono::milliseconds(static_cast<long long>(wait_timeout * 1000));
  auto end_bar = [&] {
    if (bar) std::fputc('\n', stderr);
  };
  for (;;) {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    RotorReading r = ReadRotor(client);
    double error = std::max(AzimuthError(r.azimuth, target_az), std::fabs(r.elevation - el));
    if (bar) DrawBar(start_error > 0 ? 1.0 - error / start_error : 1.0, r, target_az, el);
    std::string where = "az " + Degrees(r.azimuth) + " el " + Degrees(r.elevation);
    if (r.status.find("STALL") != std::string::npos) {
      end_bar();
      std::string stalls = r.status.substr(r.status.find("STALL"));
      Fail("rotor stalled at " + where + " (" + stalls + ")");
    }
    if (r.azimuth != last.azimuth || r.elevation != last.elevation) last_move = Clock::now();
    last = r;
    const auto still = Clock::now() - last_move;
    // Only a rotor that has stopped is where it stays: a reading within the
    // tolerance while it still turns is not yet the end of the move.
    if (still >= kStoppedAfter && error <= tolerance) {
      end_bar();
      std::printf("rotor at %s\n", where.c_str());
      return 0;
    }
    if (still >= kStoppedShortAfter) {
      end_bar();
      Fail("rotor stopped at " + where + ", short of az " + Degrees(target_az) + " el " +
           Degrees(el) + " by more than the tolerance of " + Number(tolerance) + " degrees");
    }
    if (Clock::now() > deadline) {
      end_bar();
      Fail("rotor still turning at " + where + " after " + Degrees(wait_timeout) + " s");
    }
  }
}

int RotorPosition(const Common& c) {
  LineClient client;
  Connect(client, c, c.rotor_port);
  std::vector<std::string> p = Get(client, "p", 2);
  std::printf("%s %s\n", Degrees(std::atof(p[0].c_str())).c_str(),
              Degrees(std::atof(p[1].c_str())).c_str());
  return 0;
}

int RotorCommand(const Common& c, const char* request) {
  LineClient client;
  Connect(client, c, c.rotor_port);
  Set(client, request);
  return 0;
}

std::string Hz(double hz) {
  char text[32];
  std::snprintf(text, sizeof text, "%.0f", hz);
  return text;
}

std::string Mhz(double hz) { return Number(hz / 1e6) + " MHz"; }

// Refuses, before anything is sent, a frequency in none of the bands the
// board's radios serve.
void CheckBand(const char* side, double hz) {
  for (const zazod::RadioBand& band : zazod::kRadioBands) {
    if (hz >= band.low_hz && hz <= band.high_hz) return;
  }
  std::string bands;
  for (const zazod::RadioBand& band : zazod::kRadioBands) {
    bands +=
        (bands.empty() ? "" : ", ") + Number(band.low_hz / 1e6) + "-" + Number(band.high_hz / 1e6);
  }
  Fail(std::string(side) + " frequency " + Hz(hz) + " Hz lies in no radio band (" + bands +
       " MHz)");
}

int RadioFreq(const Common& c, double rx, std::optional<double> tx) {
  CheckBand("receive", rx);
  if (tx) CheckBand("transmit", *tx);
  LineClient client;
  Connect(client, c, c.radio_port);
  // -9: the driver found no slot whose bands hold the pair (RADIO_OPEN
  // refused; zazod's log names the frequencies and bands too).
  const Explain no_slot = [&](int code) -> std::string {
    if (code != -9) return {};
    std::string what =
        tx && *tx != rx ? "receive " + Mhz(rx) + " with transmit " + Mhz(*tx) : Mhz(rx);
    return "no radio slot serves " + what + ": choose a radio and its bands in Setup";
  };
  if (tx) {
    // The transmitter gets its own frequency through split, set before the
    // receive one so the daemon sends the pair at once.
    Set(client, "S 1 VFOB");
    Set(client, "I " + Hz(*tx), no_slot);
  } else {
    Set(client, "S 0 VFOA");
  }
  Set(client, "F " + Hz(rx), no_slot);
  return 0;
}

int RadioMode(const Common& c, const std::string& rx, std::optional<std::string> tx) {
  LineClient client;
  Connect(client, c, c.radio_port);
  std::vector<std::string> split = Get(client, "s", 2);
  if (tx && *tx != rx) {
    if (split[0] != "1") {
      Fail(
          "a transmit mode of its own needs split: set both frequencies first with "
          "'zazo radio freq --rx HZ --tx HZ'");
    }
  }
  if (split[0] == "1") Set(client, "X " + (tx ? *tx : rx) + " 0");
  Set(client, "M " + rx + " 0");
  return 0;
}

int RadioClose(const Common& c) {
  LineClient client;
  Connect(client, c, c.radio_port);
  Set(client, "\\set_powerstat 0");
  return 0;
}

int Status(const Common& c) {
  LineClient rotor;
  Connect(rotor, c, c.rotor_port);
  RotorReading r = ReadRotor(rotor);
  LineClient radio;
  Connect(radio, c, c.radio_port);
  std::vector<std::string> f = Get(radio, "f", 1);
  std::vector<std::string> i = Get(radio, "i", 1);
  std::vector<std::string> m = Get(radio, "m", 2);
  std::vector<std::string> x = Get(radio, "x", 2);
  std::vector<std::string> s = Get(radio, "s", 2);
  std::printf("rotor: azimuth %s, elevation %s, %s\n", Degrees(r.azimuth).c_str(),
              Degrees(r.elevation).c_str(), r.status.c_str());
  std::printf("radio: receive %s Hz %s %s, transmit %s Hz %s %s, split %s\n", f[0].c_str(),
              m[0].c_str(), m[1].c_str(), i[0].c_str(), x[0].c_str(), x[1].c_str(),
              s[0] == "1" ? "on" : "off");
  return 0;
}

}  // namespace
}  // namespace zazo::cli

int main(int argc, char** argv) {
  using namespace zazo::cli;
  Common c;
  CLI::App app{"zazo: drive zazod's rotor and radios from the command line", "zazo"};
  app.require_subcommand(1);
  app.set_version_flag("--version", std::string("zazo ") + zazo::VersionText());
  app.add_option("--host", c.host, "zazod's address")->capture_default_str();
  app.add_option("--port", c.port,
                 "the server port for rotor/radio commands (default: --rotor-port or --radio-port)")
      ->check(CLI::Range(1, 65535));
  app.add_option("--rotor-port", c.rotor_port, "zazod's rotctld port")
      ->check(CLI::Range(1, 65535))
      ->capture_default_str();
  app.add_option("--radio-port", c.radio_port, "zazod's rigctld port")
      ->check(CLI::Range(1, 65535))
      ->capture_default_str();
  app.add_option("--timeout", c.timeout, "seconds to wait for a connection or an answer")
      ->check(CLI::Range(0.1, 600.0))
      ->capture_default_str();

  int result = 0;
  CLI::App* status = app.add_subcommand("status", "show the rotor position and the radio settings");
  status->callback([&] { result = Status(c); });

  CLI::App* rotor = app.add_subcommand("rotor", "turn the antenna");
  rotor->require_subcommand(1);
  double az = 0, el = 0, tolerance = 10, wait_timeout = 600;
  bool wait = false;
  CLI::App* go = rotor->add_subcommand("goto", "set a target azimuth and elevation (degrees)");
  go->add_option("AZ", az, "azimuth")->required();
  go->add_option("EL", el, "elevation")->required();
  go->add_flag("--wait", wait,
               "wait with a progress bar until the rotor is there, or report a stall");
  go->add_option("--tolerance", tolerance, "degrees from the target that count as there")
      ->capture_default_str();
  go->add_option("--wait-timeout", wait_timeout, "give up waiting after this many seconds")
      ->capture_default_str();
  go->callback([&] { result = RotorGoto(c, az, el, wait, tolerance, wait_timeout); });
  rotor->add_subcommand("position", "print azimuth and elevation")->callback([&] {
    result = RotorPosition(c);
  });
  rotor->add_subcommand("park", "drive to the park position")->callback([&] {
    result = RotorCommand(c, "K");
  });
  rotor->add_subcommand("stop", "stop tracking and both motors")->callback([&] {
    result = RotorCommand(c, "S");
  });

  CLI::App* radio = app.add_subcommand("radio", "tune the radios");
  radio->require_subcommand(1);
  double rx_hz = 0, tx_hz = 0;
  CLI::App* freq = radio->add_subcommand("freq", "set the receive (and transmit) frequency");
  freq->add_option("--rx", rx_hz, "receive frequency in Hz")
      ->required()
      ->check(CLI::Range(1.0, 4294967295.0));
  CLI::Option* tx_opt =
      freq->add_option("--tx", tx_hz, "transmit frequency in Hz (default: the receive one)")
          ->check(CLI::Range(1.0, 4294967295.0));
  freq->callback([&] {
    result = RadioFreq(c, rx_hz, tx_opt->count() ? std::optional<double>(tx_hz) : std::nullopt);
  });
  std::string rx_mode, tx_mode;
  CLI::App* mode = radio->add_subcommand("mode", "set the receive (and transmit) mode");
  auto modes = CLI::IsMember({"FM", "FMN", "USB", "LSB", "CW"});
  mode->add_option("--rx", rx_mode, "FM, FMN, USB, LSB or CW")->required()->check(modes);
  CLI::Option* tx_mode_opt =
      mode->add_option("--tx", tx_mode, "transmit mode (default: the receive one)")->check(modes);
  mode->callback([&] {
    result = RadioMode(c, rx_mode,
                       tx_mode_opt->count() ? std::optional<std::string>(tx_mode) : std::nullopt);
  });
  radio->add_subcommand("close", "close the radios")->callback([&] { result = RadioClose(c); });

  for (CLI::App* sub : {status, rotor, go, radio, freq, mode}) sub->fallthrough();
  try {
    app.parse(argc, argv);
  } catch (const CLI::Success& e) {  // --help, --version
    return app.exit(e);
  } catch (const CLI::ParseError& e) {
    // One line, as every other failure.
    std::fprintf(stderr, "zazo: %s (see zazo --help)\n", e.what());
    return e.get_exit_code() != 0 ? e.get_exit_code() : 2;
  }
  return result;
}
