#include "host/zazod/daemon/relays_off.h"

#include <cstdio>
#include <memory>
#include <string>

#include "board/control_latch.h"
#include "platform/ini_profile_store.h"
#include "settings/settings.h"

namespace zazo::zazod {

Status SwitchRelaysOff(const DaemonOptions& options, Logger& log, PortPrimitives primitives) {
  if (options.board != Board::kIsa) {
    log.Line(Severity::kNotice, "relays off: the simulated board's relays ended with its process");
    return Status::Ok();
  }
  // The same Port the daemon opened at its start: it never moves the board
  // while it runs.
  IniProfileStore profile(options.config_dir, &log);
  char port_text[20];
  profile.GetString(kMainSection, "Port", "", port_text, sizeof port_text, kSettingsFile);
  const std::uint16_t base = ParseHex(port_text, kDefaultPortBase);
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
  log.Line(Severity::kNotice, text);
  return Status::Ok();
}

}  // namespace zazo::zazod
