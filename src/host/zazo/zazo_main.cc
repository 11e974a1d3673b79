// zazo: a command-line client of zazod's rotctld and rigctld servers.

#include <unistd.h>

#include <CLI/CLI.hpp>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <optional>
#include <sstream>
#include <string>
#include <thread>

#include "host/version.h"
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

void Connect(LineClient& client, const Common& c, int default_port) {
  int port = c.port != 0 ? c.port : default_port;
  std::string error =
      client.Connect(c.host, static_cast<std::uint16_t>(port),
                     std::chrono::milliseconds(static_cast<long long>(c.timeout * 1000)));
  if (!error.empty()) Fail(error);
}

std::vector<std::string> Get(LineClient& client, const std::string& request, int lines) {
  std::string error;
  std::vector<std::string> reply = client.Request(request, lines, &error);
  if (!error.empty()) Fail(error);
  return reply;
}

void Set(LineClient& client, const std::string& request) {
  std::string error = client.Set(request);
  if (!error.empty()) Fail(error);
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

int RotorGoto(const Common& c, double az, double el, bool wait, double tolerance,
              double wait_timeout) {
  LineClient client;
  Connect(client, c, c.rotor_port);
  char request[64];
  std::snprintf(request, sizeof request, "P %.2f %.2f", az, el);
  Set(client, request);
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
  for (;;) {
    RotorReading r = ReadRotor(client);
    double error = std::max(AzimuthError(r.azimuth, target_az), std::fabs(r.elevation - el));
    if (bar) DrawBar(start_error > 0 ? 1.0 - error / start_error : 1.0, r, target_az, el);
    std::string where = "az " + Degrees(r.azimuth) + " el " + Degrees(r.elevation);
    if (error <= tolerance) {
      if (bar) std::fputc('\n', stderr);
      std::printf("rotor at %s\n", where.c_str());
      return 0;
    }
    if (r.status.find("STALL") != std::string::npos) {
      if (bar) std::fputc('\n', stderr);
      std::string stalls = r.status.substr(r.status.find("STALL"));
      Fail("rotor stalled at " + where + " (" + stalls + ")");
    }
    if (r.azimuth != last.azimuth || r.elevation != last.elevation) last_move = Clock::now();
    last = r;
    if (Clock::now() - last_move > std::chrono::seconds(5)) {
      if (bar) std::fputc('\n', stderr);
      Fail("rotor stopped at " + where + ", short of az " + Degrees(target_az) + " el " +
           Degrees(el));
    }
    if (Clock::now() > deadline) {
      if (bar) std::fputc('\n', stderr);
      Fail("rotor still turning at " + where + " after " + Degrees(wait_timeout) + " s");
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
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

int RadioFreq(const Common& c, double rx, std::optional<double> tx) {
  LineClient client;
  Connect(client, c, c.radio_port);
  if (tx) {
    // The transmitter gets its own frequency through split, set before the
    // receive one so the daemon sends the pair at once.
    Set(client, "S 1 VFOB");
    Set(client, "I " + Hz(*tx));
  } else {
    Set(client, "S 0 VFOA");
  }
  Set(client, "F " + Hz(rx));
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
