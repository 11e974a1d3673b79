#include "host/zazod/daemon/relays_off.h"

#include <cstdio>
#include <fstream>
#include <memory>
#include <optional>
#include <string>

#include "board/control_latch.h"
#include "platform/atomic_file.h"
#include "platform/ini_profile_store.h"
#include "settings/settings.h"

namespace zazo::zazod {

namespace {

constexpr char kHeldPortKey[] = "Port=";

// The Port a zazod recorded it held, if a record is there and reads whole.
std::optional<std::uint16_t> ReadHeldPort(const std::string& run_dir) {
  if (run_dir.empty()) return std::nullopt;
  std::ifstream in(HeldPortPath(run_dir));
  std::string line;
  if (!in || !std::getline(in, line) || !line.starts_with(kHeldPortKey)) return std::nullopt;
  const std::string hex = line.substr(sizeof kHeldPortKey - 1);
  constexpr std::uint16_t kUnreadable = 0;
  const std::uint16_t base = ParseHex(hex.c_str(), kUnreadable);
  if (base == kUnreadable) return std::nullopt;
  return base;
}

}  // namespace

std::string HeldPortPath(const std::string& run_dir) { return run_dir + "/card-port"; }

Status RecordHeldPort(const std::string& run_dir, std::uint16_t base) {
  char text[32];
  std::snprintf(text, sizeof text, "%s%X\n", kHeldPortKey, static_cast<unsigned>(base));
  return WriteFileAtomically(HeldPortPath(run_dir), text);
}

Status SwitchRelaysOff(const DaemonOptions& options, Logger& log, PortPrimitives primitives) {
  if (options.board != Board::kIsa) {
    log.Line(Severity::kNotice, "relays off: the simulated board's relays ended with its process");
    return Status::Ok();
  }
  // The Port the dead zazod held: it never moves the board while it runs,
  // but the page may have saved another Port since its start.
  std::uint16_t base = 0;
  std::string from;
  if (const std::optional<std::uint16_t> held = ReadHeldPort(options.run_dir)) {
    base = *held;
    from = " (held by the last zazod, " + HeldPortPath(options.run_dir) + ")";
  } else {
    IniProfileStore profile(options.config_dir, &log);
    base = ReadPortBase(profile);
  }
  std::unique_ptr<IsaPorts> ports;
  if (Status s = IsaPorts::Acquire(base, &ports, primitives); !s.ok()) {
    return Status::Error(s.code(), "--relays-off: " + s.message());
  }
  // Every relay off, no conversion started: the state the driver's
  // disable leaves.
  constexpr std::uint8_t kAllOff = 0;
  ports->WritePort(static_cast<std::uint16_t>(base + kLatchPort), kAllOff);
  ports.reset();
  char text[96];
  std::snprintf(text, sizeof text, "relays off: wrote 0x%02X to the latch at 0x%03X",
                static_cast<unsigned>(kAllOff), static_cast<unsigned>(base));
  log.Line(Severity::kNotice, text + from);
  return Status::Ok();
}

}  // namespace zazo::zazod
