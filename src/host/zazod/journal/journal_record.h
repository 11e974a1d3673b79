#ifndef ZAZO_HOST_ZAZOD_JOURNAL_JOURNAL_RECORD_H_
#define ZAZO_HOST_ZAZOD_JOURNAL_JOURNAL_RECORD_H_

#include <cstdint>
#include <cstring>
#include <string_view>

#include "host/journal/pass_summary.h"

namespace zazo::zazod {

// One thing the driver thread tells the journal thread, as a plain value
// (the queue holds these by copy, so nothing on the driver thread
// allocates).
struct JournalRecord {
  enum class Kind : std::uint8_t {
    kPassStart,  // wall_ms, text: the client; relay_on_s: the meter's totals
    kTarget,     // sample.target_az, target_el
    kSample,     // sample
    kEvent,      // label ("stall", "frequency", ...), text: what happened
    kPassEnd,    // wall_ms, text: why; relay_on_s: the meter's totals
  };
  Kind kind = Kind::kSample;
  std::int64_t t_us = 0;  // the daemon's steady clock
  std::int64_t wall_ms = 0;
  std::uint64_t dropped = 0;  // kPassStart, kPassEnd: samples the queue had dropped so far
  journal::PassSample sample;
  double relay_on_s[journal::kMotions] = {};
  char label[16] = {};
  char text[96] = {};

  void SetLabel(std::string_view s) { Copy(label, s); }
  void SetText(std::string_view s) { Copy(text, s); }

 private:
  template <std::size_t N>
  static void Copy(char (&to)[N], std::string_view s) {
    const std::size_t n = s.size() < N - 1 ? s.size() : N - 1;
    if (n > 0) std::memcpy(to, s.data(), n);
    to[n] = '\0';
  }
};

}  // namespace zazo::zazod

#endif  // ZAZO_HOST_ZAZOD_JOURNAL_JOURNAL_RECORD_H_
