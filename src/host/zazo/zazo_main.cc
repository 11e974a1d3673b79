// zazo: a command-line client of zazod's rotctld and rigctld servers.

#include <unistd.h>

#include <CLI/CLI.hpp>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <functional>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <thread>

#include "host/common/radio_band.h"
#include "host/common/version.h"
#include "host/zazo/journal_commands.h"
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
  bool json = false;  // reads print one JSON object instead of text
};

// Exit statuses, as rotctl's: 1 for every failure of the request, 2 for a
// command line that is not one.
constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;

// Every failure ends here: one line on stderr and a non-zero exit.
[[noreturn]] void Fail(const std::string& message) {
  std::fprintf(stderr, "zazo: %s\n", message.c_str());
  std::exit(kExitFailure);
}
[[noreturn]] void Fail(const Status& failure) { Fail(failure.message()); }

// Returns only with a live connection. A nonzero --port wins over the port of the service the
// command talks to, and the timeout is turned from seconds into whole milliseconds, 2.5 becoming
// 2500. The same timeout later bounds each wait for an answer.
void Connect(LineClient& client, const Common& c, int default_port) {
  int port = c.port != 0 ? c.port : default_port;
  Status s = client.Connect(c.host, static_cast<std::uint16_t>(port),
                            std::chrono::milliseconds(static_cast<long long>(c.timeout * 1000)));
  if (!s.ok()) Fail(s);
}

// Reply lines as a user can read them: printable ASCII as it is, the rest
// as \r, \n, \t or \xNN; long replies cut.
std::string Shown(const std::vector<std::string>& lines) {
  std::string out = "'";
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i > 0) out += "\\n";
    for (unsigned char ch : lines[i]) {
      if (out.size() > 120) return out + "...'";
      if (ch == '\r') {
        out += "\\r";
      } else if (ch == '\t') {
        out += "\\t";
      } else if (ch < 0x20 || ch >= 0x7F || ch == '\\' || ch == '\'') {
        char hex[8];
        std::snprintf(hex, sizeof hex, "\\x%02X", ch);
        out += hex;
      } else {
        out += static_cast<char>(ch);
      }
    }
  }
  return out + "'";
}

// The shapes of the reply lines zazo reads: anything else is not the
// protocol's answer (a web server, another service, a garbled line) and no
// value is taken from it.
const std::regex kDecimal(R"(-?\d+(\.\d+)?)");
const std::regex kHertz(R"(\d+)");
const std::regex kInteger(R"(-?\d+)");
const std::regex kModeToken(R"([A-Za-z0-9]*)");
const std::regex kSplitFlag(R"([01])");
const std::regex kVfoName(R"([A-Za-z]+)");
const std::regex kRotorStatus(R"((IDLE|TRACKING)( STALL_AZIM)?( STALL_ELEV)?)");

// Sends `request` and reads one reply line per shape; every line must match
// its shape whole.
std::vector<std::string> Get(LineClient& client, const std::string& request,
                             std::initializer_list<const std::regex*> shapes,
                             const char* protocol) {
  std::vector<std::string> reply;
  const Status read = client.Request(request, static_cast<int>(shapes.size()), &reply);
  // The lines that came are judged even when the rest did not come: a
  // server that is no rotctld often answers one line and hangs up.
  std::size_t i = 0;
  for (const std::regex* shape : shapes) {
    if (i == reply.size()) break;
    if (!std::regex_match(reply[i++], *shape)) {
      Fail(client.peer() + " answered '" + request + "' with " + Shown(reply) +
           ", which is not a " + protocol + " reply (is that port zazod's " + protocol + "?)");
    }
  }
  if (!read.ok() && client.last_code() == -9) {
    // zazod refuses reads only when what it would answer was never
    // measured or sent: a rotor nothing moves, radios no byte reaches.
    Fail(std::string(protocol == std::string("rotctld")
                         ? "zazod has no position to give: the rotor cannot be read now"
                         : "zazod cannot reach the radios now") +
         " (its log and the setup page say why) ('" + request + "': RPRT -9)");
  }
  if (!read.ok()) Fail(read);
  return reply;
}

std::vector<std::string> GetRotor(LineClient& client, const std::string& request,
                                  std::initializer_list<const std::regex*> shapes) {
  return Get(client, request, shapes, "rotctld");
}
std::vector<std::string> GetRadio(LineClient& client, const std::string& request,
                                  std::initializer_list<const std::regex*> shapes) {
  return Get(client, request, shapes, "rigctld");
}

// A string as a JSON string literal.
std::string Json(const std::string& text) {
  std::string out = "\"";
  for (unsigned char ch : text) {
    if (ch == '"' || ch == '\\') {
      out += '\\';
      out += static_cast<char>(ch);
    } else if (ch < 0x20) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\u%04x", ch);
      out += hex;
    } else {
      out += static_cast<char>(ch);
    }
  }
  return out + "\"";
}

// A reason for an RPRT code the server gave a request, as the user should
// read it; empty: hamlib's own text for the code will do.
using Explain = std::function<std::string(int code)>;

void Set(LineClient& client, const std::string& request, const Explain& explain = nullptr) {
  Status error = client.Set(request);
  if (error.ok()) return;
  // The explanation may ask the server more: keep this answer's code.
  const int code = client.last_code();
  if (explain && code != 0) {
    std::string why = explain(code);
    if (!why.empty()) Fail(why + " ('" + request + "': RPRT " + std::to_string(code) + ")");
  }
  Fail(error);
}

// Up to six significant digits without trailing zeros, for messages: 12.50 reads "12.5".
// Frequencies in requests go through Hz instead, because this form would write 145800000 as
// "1.458e+08".
std::string Number(double v) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", v);
  return text;
}

// The ranges the rotor takes, from the same \dump_state hamlib's NET rotctl
// reads on open: the azimuth the driver wraps, the elevation as calibrated.
struct RotorLimits {
  // These values stand for any limit the server's answer leaves out.
  double min_az = -180, max_az = 450, min_el = 0, max_el = 180;
};

RotorLimits ReadLimits(LineClient& client) {
  std::vector<std::string> lines;
  if (Status s = client.RequestUntil("\\dump_state", "done", 64, &lines); !s.ok()) Fail(s);
  // Protocol version 1: its number, then key=value lines up to "done".
  if (lines.empty() || lines[0] != "1") {
    Fail(client.peer() + " answered '\\dump_state' with " + Shown(lines) +
         ", which is not a rotctld reply (is that port zazod's rotctld?)");
  }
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

// Both ends of each range are allowed. The isfinite tests are needed because NaN compares false
// with everything and would otherwise pass as being in range.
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
  std::vector<std::string> p = GetRotor(client, "p", {&kDecimal, &kDecimal});
  std::vector<std::string> s = GetRotor(client, "\\get_status", {&kRotorStatus});
  return {std::atof(p[0].c_str()), std::atof(p[1].c_str()), s[0]};
}

// A refusal of a rotor command, in words: -9 is zazod saying nothing can
// move the rotor now (its log and the page say why).
std::string RotorRefusal(int code) {
  if (code != -9) return {};
  return "zazod refused it: the rotor cannot move now (zazod's log and the setup page say why)";
}

// Shortest angle between two azimuths, 0..180.
double AzimuthError(double a, double b) {
  // The fmod brings differences of more than a turn below 360, and the larger way round is then
  // replaced by the shorter one: 350 and 10 differ by 340, which gives 20.
  double d = std::fmod(std::fabs(a - b), 360.0);
  return d > 180.0 ? 360.0 - d : d;
}

std::string Degrees(double v) {
  char text[32];
  std::snprintf(text, sizeof text, "%.0f", v);
  return text;
}

// Redraws one line in place: the carriage return goes back to its start and no newline follows, so
// the caller must end the line before printing anything else. It goes to stderr, which keeps
// stdout for the result.
void DrawBar(double done, const RotorReading& r, double az, double el) {
  const int width = 30;
  // Clamped because the rotor can be further from the target than at the start, which makes `done`
  // negative. Half way gives 15 of the 30 places; without the clamp a negative count would become
  // a huge string length.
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
    return RotorRefusal(code);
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
  std::vector<std::string> p = GetRotor(client, "p", {&kDecimal, &kDecimal});
  const double az = std::atof(p[0].c_str()), el = std::atof(p[1].c_str());
  if (c.json) {
    std::printf("{\"azimuth\":%s,\"elevation\":%s}\n", Number(az).c_str(), Number(el).c_str());
  } else {
    std::printf("%s %s\n", Degrees(az).c_str(), Degrees(el).c_str());
  }
  return 0;
}

int RotorCommand(const Common& c, const char* request) {
  LineClient client;
  Connect(client, c, c.rotor_port);
  Set(client, request, RotorRefusal);
  return 0;
}

// Plain digits, without exponent or fraction, as used in the frequency requests.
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
    // Band edges count as inside, and one matching band is enough. Whether a single radio can
    // serve receive and transmit together is left for the server to answer.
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

// What the radios were last given, as rigctld reports it.
struct RadioReading {
  std::string rx_hz, tx_hz;
  std::string rx_mode, rx_passband, tx_mode, tx_passband;
  bool split;
};

RadioReading ReadRadio(LineClient& client) {
  RadioReading r;
  std::vector<std::string> s = GetRadio(client, "s", {&kSplitFlag, &kVfoName});
  r.split = s[0] == "1";
  r.rx_hz = GetRadio(client, "f", {&kHertz})[0];
  r.tx_hz = GetRadio(client, "i", {&kHertz})[0];
  std::vector<std::string> m = GetRadio(client, "m", {&kModeToken, &kInteger});
  std::vector<std::string> x = GetRadio(client, "x", {&kModeToken, &kInteger});
  r.rx_mode = m[0];
  r.rx_passband = m[1];
  r.tx_mode = x[0];
  r.tx_passband = x[1];
  return r;
}

std::string RadioJson(const RadioReading& r) {
  auto side = [](const std::string& hz, const std::string& mode, const std::string& passband) {
    return "{\"hz\":" + hz + ",\"mode\":" + Json(mode) + ",\"passband\":" + passband + "}";
  };
  return "{\"receive\":" + side(r.rx_hz, r.rx_mode, r.rx_passband) +
         ",\"transmit\":" + side(r.tx_hz, r.tx_mode, r.tx_passband) +
         ",\"split\":" + (r.split ? "true" : "false") + "}";
}

int RadioFreq(const Common& c, double rx, std::optional<double> tx) {
  CheckBand("receive", rx);
  if (tx) CheckBand("transmit", *tx);
  LineClient client;
  Connect(client, c, c.radio_port);
  // -9 on a frequency: the driver found no slot whose bands hold the pair
  // (RADIO_OPEN refused; zazod's log names the frequencies and bands too).
  auto no_slot = [&](double tx_hz) -> Explain {
    return [&, tx_hz](int code) -> std::string {
      if (code != -9) return {};
      // A daemon that cannot reach the radios at all refuses the reads too;
      // then the slots are not the reason.
      std::vector<std::string> read;
      if (!client.Request("f", 1, &read).ok() && client.last_code() == -9) {
        return "zazod cannot reach the radios now (its log and the setup page say why)";
      }
      const std::string what =
          tx_hz != rx ? "receive " + Mhz(rx) + " with transmit " + Mhz(tx_hz) : Mhz(rx);
      return "no radio slot serves " + what + ": choose a radio and its bands in Setup";
    };
  };
  if (tx) {
    // The transmitter gets its own frequency through split, set before the
    // receive one so the daemon sends the pair at once.
    Set(client, "S 1 VFOB", no_slot(*tx));
    Set(client, "I " + Hz(*tx), no_slot(*tx));
    Set(client, "F " + Hz(rx), no_slot(*tx));
    return 0;
  }
  // The receive side alone: the transmitter keeps what it has. With split
  // off it follows the receive frequency, so it is given its own (the one
  // it has now) through split first; nothing changes on the wire until the
  // new receive frequency goes out with it. A transmitter with no frequency
  // yet takes the receive one (split off).
  const bool split = GetRadio(client, "s", {&kSplitFlag, &kVfoName})[0] == "1";
  const std::string now = GetRadio(client, split ? "i" : "f", {&kHertz})[0];
  const double kept = std::atof(now.c_str());
  if (kept == 0) {
    if (split) Set(client, "S 0 VFOA");
  } else if (!split && kept != rx) {
    Set(client, "I " + now);
    Set(client, "S 1 VFOB");
  }
  Set(client, "F " + Hz(rx), no_slot(kept != 0 ? kept : rx));
  return 0;
}

int RadioGet(const Common& c) {
  LineClient client;
  Connect(client, c, c.radio_port);
  const RadioReading r = ReadRadio(client);
  if (c.json) {
    std::printf("%s\n", RadioJson(r).c_str());
  } else {
    std::printf("receive %s Hz %s %s, transmit %s Hz %s %s, split %s\n", r.rx_hz.c_str(),
                r.rx_mode.c_str(), r.rx_passband.c_str(), r.tx_hz.c_str(), r.tx_mode.c_str(),
                r.tx_passband.c_str(), r.split ? "on" : "off");
  }
  return 0;
}

int RadioMode(const Common& c, const std::string& rx, std::optional<std::string> tx) {
  LineClient client;
  Connect(client, c, c.radio_port);
  std::vector<std::string> split = GetRadio(client, "s", {&kSplitFlag, &kVfoName});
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
  const RadioReading rr = ReadRadio(radio);
  if (c.json) {
    std::printf("{\"rotor\":{\"azimuth\":%s,\"elevation\":%s,\"status\":%s},\"radio\":%s}\n",
                Number(r.azimuth).c_str(), Number(r.elevation).c_str(), Json(r.status).c_str(),
                RadioJson(rr).c_str());
    return 0;
  }
  std::printf("rotor: azimuth %s, elevation %s, %s\n", Degrees(r.azimuth).c_str(),
              Degrees(r.elevation).c_str(), r.status.c_str());
  std::printf("radio: receive %s Hz %s %s, transmit %s Hz %s %s, split %s\n", rr.rx_hz.c_str(),
              rr.rx_mode.c_str(), rr.rx_passband.c_str(), rr.tx_hz.c_str(), rr.tx_mode.c_str(),
              rr.tx_passband.c_str(), rr.split ? "on" : "off");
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
  app.add_flag("--json", c.json,
               "status, rotor position and radio get print one JSON object on stdout");
  app.footer(
      "Exit status: 0 when done; 1 when zazod could not be reached, refused the request, or "
      "answered with something that is not its protocol's reply (the reply is shown); 2 for a "
      "command line that is not one.");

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
  CLI::App* position = rotor->add_subcommand("position", "print azimuth and elevation");
  position->callback([&] { result = RotorPosition(c); });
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
      freq->add_option("--tx", tx_hz,
                       "transmit frequency in Hz (default: the transmitter keeps its frequency, "
                       "or takes the receive one when it has none yet)")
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
  CLI::App* get = radio->add_subcommand(
      "get", "print the receive and transmit frequencies and modes and whether split is on");
  get->callback([&] { result = RadioGet(c); });

  std::string journal_path = DefaultJournalPath();
  int last = 20;
  CLI::App* passes = app.add_subcommand("passes", "list the recent passes from zazod's journal");
  passes->add_option("--last", last, "how many passes")
      ->check(CLI::Range(1, 100000))
      ->capture_default_str();
  std::int64_t pass_id = 0;
  bool as_csv = false, as_json = false;
  CLI::App* pass = app.add_subcommand("pass", "export one pass's samples");
  pass->add_option("N", pass_id, "the pass, as zazo passes numbers it")
      ->required()
      ->check(CLI::PositiveNumber);
  CLI::Option* csv_flag = pass->add_flag("--csv", as_csv, "comma-separated samples");
  pass->add_flag("--json", as_json, "the pass, its samples, targets and events as JSON")
      ->excludes(csv_flag);
  for (CLI::App* sub : {passes, pass}) {
    sub->add_option("--journal", journal_path,
                    "the journal file (default: zazod's, " + journal_path + ")");
  }
  passes->callback([&] {
    std::string text;
    if (zazo::Status s = ListPasses(journal_path, last, &text); !s.ok()) Fail(s);
    std::fputs(text.c_str(), stdout);
  });
  pass->callback([&] {
    if (!as_csv && !as_json) Fail("zazo pass N: say --csv or --json");
    std::string text;
    if (zazo::Status s = ExportPass(journal_path, pass_id, as_json, &text); !s.ok()) Fail(s);
    std::fputs(text.c_str(), stdout);
  });

  for (CLI::App* sub : {status, rotor, go, position, radio, freq, mode, get}) sub->fallthrough();
  try {
    app.parse(argc, argv);
  } catch (const CLI::Success& e) {  // --help, --version
    return app.exit(e);
  } catch (const CLI::ParseError& e) {
    // One line, as every other failure.
    std::fprintf(stderr, "zazo: %s (see zazo --help)\n", e.what());
    return kExitUsage;
  }
  return result;
}
