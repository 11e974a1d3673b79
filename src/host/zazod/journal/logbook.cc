/*
 * Turns tracking callbacks and published snapshots into log lines, metrics and journal records.
 * TrackingStarted and TrackingStopped bracket a pass with an edge record each. In between,
 * Published compares each snapshot with the values remembered from the one before, so a stall, a
 * frequency or a new target is recorded when it changes, and each tick adds a sample. Events
 * outside a pass stay out of the journal, though stalls and parks still reach the log and the
 * counters.
 */
#include "host/zazod/journal/logbook.h"

#include <chrono>
#include <cstdio>
#include <cstring>

#include "zazo/zazo.h"

namespace zazo::zazod {
namespace {

std::int64_t WallMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

}  // namespace

void Logbook::Push(JournalRecord& r) {
  // With the journal off this returns before the clock is read, so callers need no check of their
  // own.
  if (p_.journal == nullptr) return;
  r.t_us = p_.clock->NowMicros();
  p_.journal->Push(r);
}

// A pass's start or end: the wall time, the client or why it ended, and the
// relay times and drops so far, which the pass's figures are counted from.
void Logbook::PushPassEdge(JournalRecord::Kind kind, std::string_view text) {
  JournalRecord r;
  r.kind = kind;
  r.wall_ms = WallMs();
  r.SetText(text);
  if (p_.relays) p_.relays->OnSeconds(r.relay_on_s);
  if (p_.journal) r.dropped = p_.journal->dropped();
  Push(r);
}

void Logbook::Event(std::string_view label, std::string_view text) {
  if (!in_pass_) return;
  JournalRecord r;
  r.kind = JournalRecord::Kind::kEvent;
  r.SetLabel(label);
  r.SetText(text);
  Push(r);
}

void Logbook::TrackingStarted(std::string_view client) {
  // A park still due from the pass before would otherwise keep its old time and come as soon as
  // this tracking ends.
  park_due_ = false;
  TrackingOwner owner;
  owner.client.Set(client);
  p_.metrics->owner.Publish(owner);
  p_.metrics->passes.Add();
  // Set before the Event call below, which discards everything while this is false.
  in_pass_ = true;
  // Forgetting the target makes the first one of this pass count as new, even when it equals the
  // last one of the pass before.
  had_target_ = false;
  PushPassEdge(JournalRecord::Kind::kPassStart, client);
  // The frequencies in force when the pass begins belong to it.
  if (rx_hz_ != 0 || tx_hz_ != 0) {
    char text[64];
    std::snprintf(text, sizeof text, "rx %u tx %u", rx_hz_, tx_hz_);
    Event("frequency", text);
  }
}

void Logbook::TrackingStopped(std::string_view why, std::int16_t park_az, std::int16_t park_el,
                              std::int16_t park_time_s) {
  p_.metrics->owner.Publish(TrackingOwner{});
  // The driver keeps a park already pending, so it comes when that one was
  // due; a new one comes after ParkTime as the driver runs it (65 s at most).
  if (!park_due_ && park_time_s >= 0) {
    park_due_ = true;
    park_due_us_ = p_.clock->NowMicros() + DriverParkDelayMicros(park_time_s);
    park_az_ = park_az;
    park_el_ = park_el;
    park_time_s_ = DriverParkTime(park_time_s);
    // Cut to 79 bytes plus the terminator, and copied because the park is made in a later call,
    // when the caller's text may be gone.
    const std::size_t n = why.size() < sizeof park_why_ - 1 ? why.size() : sizeof park_why_ - 1;
    std::memcpy(park_why_, why.data(), n);
    park_why_[n] = '\0';
  }
  // The park above is noted even when no pass is running; only the end record depends on one.
  if (!in_pass_) return;
  in_pass_ = false;
  PushPassEdge(JournalRecord::Kind::kPassEnd, why);
}

void Logbook::Parking(std::string_view why, std::int16_t park_az, std::int16_t park_el) {
  // Cleared whether the call comes from outside or from Published, so the same park is not made
  // again at the next tick.
  park_due_ = false;
  p_.metrics->parks.Add();
  char text[160];
  std::snprintf(text, sizeof text, "rotor: parking at %d/%d: %.*s", park_az, park_el,
                static_cast<int>(why.size()), why.data());
  p_.log->Line(Severity::kNotice, text);
  // text + 7 starts after "rotor: ", so the event reads like "parking at 180/0: ...".
  Event("park", text + 7);
}

void Logbook::WatchStalls(const DriverSnapshot::Rotor& r) {
  struct AxisStall {
    std::uint16_t bit;
    int index;
    const char* name;
  };
  static constexpr AxisStall kAxes[] = {{STALL_AZIM, 0, "azimuth"}, {STALL_ELEV, 1, "elevation"}};
  for (const AxisStall& a : kAxes) {
    const bool now = (r.status & a.bit) != 0;
    const bool before = (status_ & a.bit) != 0;
    // Only an edge is reported: a bit set in two snapshots running gives one warning, and the next
    // comes after it has been seen clear.
    if (now == before) continue;
    char text[160];
    const int reading = a.index == 0 ? r.azimuth : r.elevation;
    if (now) {
      p_.metrics->stalls[a.index].Add();
      if (r.has_target) {
        std::snprintf(text, sizeof text,
                      "rotor: %s stalled at %d deg short of its target %d; its relay is off",
                      a.name, reading, a.index == 0 ? r.target_azimuth : r.target_elevation);
      } else {
        std::snprintf(text, sizeof text, "rotor: %s stalled at %d deg; its relay is off", a.name,
                      reading);
      }
      Event("stall", text + 7);
    } else {
      std::snprintf(text, sizeof text, "rotor: %s stall cleared at %d deg", a.name, reading);
      Event("stall cleared", text + 7);
    }
    // A stall stops the axis short of its target: the operator should look.
    p_.log->Line(now ? Severity::kWarning : Severity::kNotice, text);
  }
  // Replaced after the loop, so both axes are compared with the same earlier status.
  status_ = r.status;
}

void Logbook::Published(const DriverSnapshot& s, bool after_tick) {
  const DriverSnapshot::Rotor& r = s.rotor;
  if (first_) {
    // What the driver reports at start is no change.
    first_ = false;
    status_ = r.status;
    rx_hz_ = s.radio.sent_rx_hz;
    tx_hz_ = s.radio.sent_tx_hz;
  }
  WatchStalls(r);
  // The remembered pair is kept up outside a pass too, where Event drops the record, so
  // TrackingStarted can report the frequencies in force.
  if (s.radio.sent_rx_hz != rx_hz_ || s.radio.sent_tx_hz != tx_hz_) {
    rx_hz_ = s.radio.sent_rx_hz;
    tx_hz_ = s.radio.sent_tx_hz;
    char text[64];
    std::snprintf(text, sizeof text, "rx %u tx %u", rx_hz_, tx_hz_);
    Event("frequency", text);
  }
  // Reported at the first tick at or after the due time with tracking off.
  if (after_tick && park_due_ && !r.tracking && p_.clock->NowMicros() >= park_due_us_) {
    char why[160];
    std::snprintf(why, sizeof why, "ParkTime %d s after tracking ended (%s)", park_time_s_,
                  park_why_);
    Parking(why, park_az_, park_el_);
  }
  if (!in_pass_) return;
  // A lost target writes no record but is remembered, so the same position given again counts as
  // new.
  if (r.has_target != had_target_ || r.target_azimuth != target_az_ ||
      r.target_elevation != target_el_) {
    had_target_ = r.has_target;
    target_az_ = r.target_azimuth;
    target_el_ = r.target_elevation;
    if (r.has_target) {
      JournalRecord t;
      t.kind = JournalRecord::Kind::kTarget;
      t.sample.target_az = r.target_azimuth;
      t.sample.target_el = r.target_elevation;
      Push(t);
    }
  }
  if (!after_tick) return;
  JournalRecord sample;
  sample.kind = JournalRecord::Kind::kSample;
  journal::PassSample& p = sample.sample;
  p.has_target = r.has_target;
  p.target_az = r.target_azimuth;
  p.target_el = r.target_elevation;
  p.az = r.azimuth;
  p.el = r.elevation;
  p.relays = p_.relays ? p_.relays->relays() : 0;
  p.status = r.status;
  Push(sample);
}

}  // namespace zazo::zazod
