/*
 * Credits the traffic of the two serial lines to the receive and transmit sides. Update works out
 * each side's line from the slot settings when the open bands change, then adds what each line's
 * totals grew by since the last call to the sides on that line.
 */
#include "host/zazod/daemon/radio_side_lines.h"

#include <cstdio>

#include "settings/settings.h"

namespace zazo::zazod {

void RadioSideLines::Update(std::uint16_t open_bands, ProfileStore& settings,
                            const std::int64_t (&bytes)[2], const std::int64_t (&overruns)[2],
                            RadioSideCounts* sides) {
  if (open_bands != bands_) {
    // Read once per open, not per publication: the driver reads the slots
    // at its open too.
    bands_ = open_bands;
    // The low byte belongs to the receive side and the high byte to the transmit side: 0x0201 asks
    // for 0x0001 and 0x0200.
    const std::uint16_t asked[2] = {static_cast<std::uint16_t>(open_bands & 0x00FF),
                                    static_cast<std::uint16_t>(open_bands & 0xFF00)};
    // Closing the radios (0) leaves both sides without a line, as the loop below is then skipped.
    line_[0] = line_[1] = -1;
    bool found[2] = {false, false};
    for (int n = 1; n <= 4 && open_bands != 0; ++n) {
      char key[24];
      char text[16];
      std::snprintf(key, sizeof key, "Radio%dBands", n);
      settings.GetString(kMainSection, key, "", text, sizeof text, kSettingsFile);
      const std::uint16_t slot_bands = ParseHex(text, 0);
      std::snprintf(key, sizeof key, "Radio%dPort", n);
      const int port = settings.GetInt(kMainSection, key, 0, kSettingsFile);
      for (int side = 0; side < 2; ++side) {
        if (found[side] || (slot_bands & asked[side]) == 0) continue;
        // Set before the port is judged, so a matching slot on an unusable port still ends the
        // search and the side gets no line.
        found[side] = true;
        line_[side] = port == 0 || port == 1 ? port : -1;  // a third port has no controller
      }
    }
  }
  for (int l = 0; l < 2; ++l) {
    // The totals are remembered even for a line that carries no side, so its earlier traffic is
    // not credited to a side that takes it up later.
    const std::int64_t new_bytes = bytes[l] - bytes_[l];
    const std::int64_t new_overruns = overruns[l] - overruns_[l];
    bytes_[l] = bytes[l];
    overruns_[l] = overruns[l];
    for (int side = 0; side < 2; ++side) {
      if (line_[side] != l) continue;
      sides[side].bytes.fetch_add(new_bytes, std::memory_order_relaxed);
      sides[side].overruns.fetch_add(new_overruns, std::memory_order_relaxed);
    }
  }
}

}  // namespace zazo::zazod
