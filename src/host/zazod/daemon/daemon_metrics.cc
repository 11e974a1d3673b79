/*
 * Renders zazod's state as one page of metrics text, each family's header first and its samples
 * after it. RenderMetrics copies the driver snapshot once and hands the same copy to the rotor and
 * radio sections, while counters and histograms are read live from the station's metrics as each
 * section reaches them. Gauges from the snapshot and counters beside them can therefore be a
 * moment apart. A figure with no meaning at present is left out rather than written as zero, and
 * sections whose optional source is null are skipped. Nothing here changes the sources.
 */
#include "host/zazod/daemon/daemon_metrics.h"

#include "host/journal/pass_summary.h"
#include "host/zazod/metrics/metrics_text.h"
#include "zazo/zazo.h"

namespace zazo::zazod {
namespace {

// The axis and direction label values of one motor. kMotionLabels is indexed by the same integer
// that is cast to journal::Motion, so its rows must stay in that enum's order; swapping two rows
// would credit one motor's figures to another without any error.
struct MotionLabels {
  const char* axis;
  const char* direction;
};
constexpr MotionLabels kMotionLabels[journal::kMotions] = {
    {"azimuth", "right"}, {"azimuth", "left"}, {"elevation", "up"}, {"elevation", "down"}};

// Indexed by the driver's message number, as are the counters in driver_calls.rotor. The "other"
// slots only fill the table up to eight: the loop in Radio starts at 1 and stops printing rotor
// messages after ROTOR_GET_POSITION.
constexpr const char* kRotorMessages[8] = {"other",
                                           "ROTOR_QUERY",
                                           "ROTOR_START_TRACKING",
                                           "ROTOR_STOP_TRACKING",
                                           "ROTOR_SET_TARGET",
                                           "ROTOR_GET_POSITION",
                                           "other",
                                           "other"};
// Indexed by message number like the rotor table, but here slots 1 to 7 are all in use. Slot 0 is
// never printed, as the loops over this table start at 1 or 2.
constexpr const char* kRadioMessages[8] = {
    "other",          "RADIO_QUERY",         "RADIO_OPEN",
    "RADIO_CLOSE",    "RADIO_SET_FREQUENCY", "RADIO_GET_FREQUENCY",
    "RADIO_SET_MODE", "RADIO_GET_MODE"};

// Samples take a double, which holds a counter exactly up to 2^53 (about 9.0e15); beyond that the
// printed value is rounded.
double D(std::uint64_t v) { return static_cast<double>(v); }

void Rotor(MetricsText& t, const MetricsSources& src, const DriverSnapshot& snap) {
  const DriverSnapshot::Rotor& r = snap.rotor;
  const StationMetrics& m = *src.station;
  t.Family("zazo_rotor_position_degrees", "gauge", "The rotor's measured position.");
  t.Sample("zazo_rotor_position_degrees", {{"axis", "azimuth"}}, r.azimuth);
  t.Sample("zazo_rotor_position_degrees", {{"axis", "elevation"}}, r.elevation);
  t.Family("zazo_rotor_target_degrees", "gauge",
           "The target last sent to the driver, until a stop (absent without one).");
  // Without a target the header stands alone, with no samples. Writing 0 instead would look like a
  // real target at azimuth 0, elevation 0.
  if (r.has_target) {
    t.Sample("zazo_rotor_target_degrees", {{"axis", "azimuth"}}, r.target_azimuth);
    t.Sample("zazo_rotor_target_degrees", {{"axis", "elevation"}}, r.target_elevation);
  }
  t.Family("zazo_rotor_pointing_error_degrees", "gauge",
           "Angle between the target and the measured direction (absent without a target).");
  // One angle for both axes together, so the sample has no axis label. It needs the same
  // has_target test as above, since the error would otherwise be measured against a target that
  // does not exist.
  if (r.has_target) {
    t.Sample(
        "zazo_rotor_pointing_error_degrees",
        journal::PointingErrorDeg(r.target_azimuth, r.target_elevation, r.azimuth, r.elevation));
  }
  t.Family("zazo_rotor_stalled", "gauge", "1 while the driver reports the axis stalled.");
  // Each axis has its own bit in status, so both can read 1 at once. The conditional turns the
  // masked bit, whatever its value, into a plain 0 or 1.
  t.Sample("zazo_rotor_stalled", {{"axis", "azimuth"}}, (r.status & STALL_AZIM) ? 1 : 0);
  t.Sample("zazo_rotor_stalled", {{"axis", "elevation"}}, (r.status & STALL_ELEV) ? 1 : 0);
  t.Family("zazo_rotor_stalls_total", "counter", "Stalls the driver reported, by axis.");
  // Slot 0 of stalls is azimuth and slot 1 elevation.
  t.Sample("zazo_rotor_stalls_total", {{"axis", "azimuth"}}, D(m.stalls[0].value()));
  t.Sample("zazo_rotor_stalls_total", {{"axis", "elevation"}}, D(m.stalls[1].value()));
  t.Family("zazo_rotor_parks_total", "counter",
           "Parks: asked for (K) or made ParkTime after tracking ended.");
  t.Sample("zazo_rotor_parks_total", D(m.parks.value()));
  t.Family("zazo_rotor_tracking", "gauge", "1 while the driver tracks.");
  t.Sample("zazo_rotor_tracking", r.tracking ? 1 : 0);
  t.Family("zazo_rotor_tracking_owner_info", "gauge", "The client that tracks, while one does.");
  // The owner is read apart from the snapshot, so the two can disagree around the start or end of
  // tracking. The sample is written only when the snapshot says the driver tracks and a client
  // name is present. The client is carried in the label and the value is a constant 1.
  const TrackingOwner owner = m.owner.Read();
  if (r.tracking && !owner.client.view().empty()) {
    t.Sample("zazo_rotor_tracking_owner_info", {{"client", owner.client.view()}}, 1);
  }
  t.Family("zazo_passes_total", "counter", "Tracking sessions begun.");
  t.Sample("zazo_passes_total", D(m.passes.value()));
  // Without a relay meter both families are left out, headers included, so a reader sees no relay
  // data rather than relays that never switched.
  if (src.relays) {
    t.Family("zazo_rotor_relay_on_seconds_total", "counter", "Time each rotor relay was on.");
    for (int i = 0; i < journal::kMotions; ++i) {
      t.Sample("zazo_rotor_relay_on_seconds_total",
               {{"axis", kMotionLabels[i].axis}, {"direction", kMotionLabels[i].direction}},
               src.relays->on_seconds(static_cast<journal::Motion>(i)));
    }
    t.Family("zazo_rotor_relay_switches_total", "counter", "Times each rotor relay switched on.");
    for (int i = 0; i < journal::kMotions; ++i) {
      t.Sample("zazo_rotor_relay_switches_total",
               {{"axis", kMotionLabels[i].axis}, {"direction", kMotionLabels[i].direction}},
               D(src.relays->switches(static_cast<journal::Motion>(i))));
    }
  }
}

// Takes one reading per motor before writing anything, then walks those readings once per family.
// The speed, median and slow flag shown for a motor thus come from the same reading, even if the
// journal records another pass meanwhile.
void Health(MetricsText& t, const JournalWriter& journal) {
  RotorHealth::Reading h[journal::kMotions];
  for (int i = 0; i < journal::kMotions; ++i) {
    h[i] = journal.health().Read(static_cast<journal::Motion>(i));
  }
  // Each family's samples follow its own HELP and TYPE lines.
  t.Family("zazo_rotor_speed_degrees_per_second", "gauge",
           "Each motor's speed as measured in the latest pass that ran it.");
  for (int i = 0; i < journal::kMotions; ++i) {
    // A motor with no known speed gets no sample, since 0 would read as a motor that does not
    // turn.
    if (!h[i].known) continue;
    t.Sample("zazo_rotor_speed_degrees_per_second",
             {{"axis", kMotionLabels[i].axis}, {"direction", kMotionLabels[i].direction}},
             h[i].speed_deg_s);
  }
  t.Family("zazo_rotor_speed_median_degrees_per_second", "gauge",
           "The median speed of the passes before that one (at most 20).");
  for (int i = 0; i < journal::kMotions; ++i) {
    // The median needs more than a known speed: compared must be set too. A motor can therefore
    // show a speed here with no median beside it.
    if (!h[i].known || !h[i].compared) continue;
    t.Sample("zazo_rotor_speed_median_degrees_per_second",
             {{"axis", kMotionLabels[i].axis}, {"direction", kMotionLabels[i].direction}},
             h[i].median_deg_s);
  }
  t.Family("zazo_rotor_slow", "gauge",
           "1 when the latest speed is more than 20% below the median.");
  for (int i = 0; i < journal::kMotions; ++i) {
    // Tests only known, so a motor whose speed was not compared still gets a sample, with the flag
    // as its reading holds it.
    if (!h[i].known) continue;
    t.Sample("zazo_rotor_slow",
             {{"axis", kMotionLabels[i].axis}, {"direction", kMotionLabels[i].direction}},
             h[i].slow ? 1 : 0);
  }
  t.Family("zazo_journal_dropped_samples_total", "counter",
           "Pass samples dropped because the journal's queue was full.");
  t.Sample("zazo_journal_dropped_samples_total", D(journal.dropped()));
  t.Family("zazo_journal_bytes", "gauge", "Size of the pass journal and its write-ahead log.");
  t.Sample("zazo_journal_bytes", static_cast<double>(journal.size_bytes()));
}

// Goes from the driver's side to the wire: the frequencies in the snapshot, calls and refusals per
// message, the counts per radio side, and last the serial figures, which appear only when they are
// known.
void Radio(MetricsText& t, const MetricsSources& src, const DriverSnapshot& snap) {
  const StationMetrics& m = *src.station;
  t.Family("zazo_radio_frequency_hertz", "gauge", "The frequency last sent to each radio side.");
  t.Sample("zazo_radio_frequency_hertz", {{"side", "rx"}}, snap.radio.sent_rx_hz);
  t.Sample("zazo_radio_frequency_hertz", {{"side", "tx"}}, snap.radio.sent_tx_hz);
  t.Family("zazo_driver_messages_total", "counter", "Calls of the driver's message functions.");
  // One family holds both functions' samples, told apart by the function label. With
  // ROTOR_GET_POSITION at 5, as the name table places it, messages 1 to 5 give two samples each
  // and 6 and 7 give one, 12 in all.
  for (int i = 1; i < 8; ++i) {
    if (i <= ROTOR_GET_POSITION) {
      t.Sample("zazo_driver_messages_total",
               {{"function", "ROTORMESSAGE"}, {"message", kRotorMessages[i]}},
               D(m.driver_calls.rotor[i].value()));
    }
    t.Sample("zazo_driver_messages_total",
             {{"function", "RADIOMESSAGE"}, {"message", kRadioMessages[i]}},
             D(m.driver_calls.radio[i].value()));
  }
  t.Family("zazo_driver_radio_refusals_total", "counter",
           "Radio messages the driver refused (RADIO_OPEN: no radio serves a band).");
  // Starts at 2, so RADIO_QUERY has a call count above but no refusal count.
  for (int i = 2; i < 8; ++i) {
    t.Sample("zazo_driver_radio_refusals_total", {{"message", kRadioMessages[i]}},
             D(m.driver_calls.radio_refused[i].value()));
  }
  // Slot order of radio_sides: 0 is rx, 1 is tx. The loops below use one index for both arrays.
  constexpr const char* kSides[2] = {"rx", "tx"};
  // RadioSideCounts::commands, slot by slot.
  constexpr const char* kSideMessages[RadioSideCounts::kMessages] = {
      "RADIO_OPEN", "RADIO_CLOSE", "RADIO_SET_FREQUENCY", "RADIO_SET_MODE"};
  t.Family("zazo_radio_commands_total", "counter",
           "Driver messages that sent each radio side's radio something, by message.");
  for (int side = 0; side < 2; ++side) {
    for (int c = 0; c < RadioSideCounts::kMessages; ++c) {
      t.Sample("zazo_radio_commands_total", {{"side", kSides[side]}, {"message", kSideMessages[c]}},
               D(m.radio_sides[side].commands[c].value()));
    }
  }
  t.Family("zazo_radio_refusals_total", "counter",
           "Settings of each radio side refused: another client tracks it, no radio serves the "
           "band, or the driver refused.");
  for (int side = 0; side < 2; ++side) {
    t.Sample("zazo_radio_refusals_total", {{"side", kSides[side]}},
             D(m.radio_sides[side].refusals.value()));
  }
  // When false, all five families below are left out, headers included. The relaxed loads order
  // nothing between the figures, so one page may pair a fresh byte count with a slightly older
  // overrun count; no value here is computed from two of them.
  if (m.serial_known.load(std::memory_order_relaxed)) {
    const char* ports[2] = {"A", "B"};
    t.Family("zazo_serial_bytes_total", "counter",
             "Bytes the board's serial controllers sent to the radios.");
    for (int i = 0; i < 2; ++i) {
      t.Sample("zazo_serial_bytes_total", {{"port", ports[i]}},
               static_cast<double>(m.serial_bytes[i].load(std::memory_order_relaxed)));
    }
    t.Family("zazo_serial_overruns_total", "counter",
             "Bytes written before the serial controller was ready.");
    for (int i = 0; i < 2; ++i) {
      t.Sample("zazo_serial_overruns_total", {{"port", ports[i]}},
               static_cast<double>(m.serial_overruns[i].load(std::memory_order_relaxed)));
    }
    t.Family("zazo_radio_bytes_sent_total", "counter",
             "Bytes sent on the serial line of each radio side's radio (a line that serves "
             "both sides counts on both).");
    // Do not add the two sides up: 100 bytes on a line that serves both show as 100 under rx and
    // 100 under tx. The per-port family above is the one to sum.
    for (int side = 0; side < 2; ++side) {
      t.Sample("zazo_radio_bytes_sent_total", {{"side", kSides[side]}},
               static_cast<double>(m.radio_sides[side].bytes.load(std::memory_order_relaxed)));
    }
    t.Family("zazo_radio_overruns_total", "counter",
             "Overruns on the serial line of each radio side's radio (a line that serves both "
             "sides counts on both).");
    for (int side = 0; side < 2; ++side) {
      t.Sample("zazo_radio_overruns_total", {{"side", kSides[side]}},
               static_cast<double>(m.radio_sides[side].overruns.load(std::memory_order_relaxed)));
    }
    t.Family("zazo_serial_last_byte_off_wire_seconds", "gauge",
             "When the newest byte written to the serial controller leaves the simulated wire, "
             "on the host's monotonic clock (CLOCK_MONOTONIC).");
    for (int i = 0; i < 2; ++i) {
      // Loaded once, so the value tested is the value printed. A negative time means there is none
      // to show and the port gets no sample; otherwise microseconds become seconds, 2500000 giving
      // 2.5.
      const std::int64_t us = m.serial_off_wire_us[i].load(std::memory_order_relaxed);
      if (us >= 0) {
        t.Sample("zazo_serial_last_byte_off_wire_seconds", {{"port", ports[i]}},
                 static_cast<double>(us) / 1e6);
      }
    }
  }
}

// Client counts come from callables in the sources; the rest comes from each protocol's own
// metrics, written under a protocol label so that both servers share the same families.
void Requests(MetricsText& t, const MetricsSources& src) {
  const StationMetrics& m = *src.station;
  t.Family("zazo_clients", "gauge", "Connected clients, by protocol.");
  // The callable may be unset, in which case this protocol has no sample; calling an empty one
  // must be avoided.
  if (src.rotctld_clients) {
    t.Sample("zazo_clients", {{"protocol", "rotctld"}}, static_cast<double>(src.rotctld_clients()));
  }
  if (src.rigctld_clients) {
    t.Sample("zazo_clients", {{"protocol", "rigctld"}}, static_cast<double>(src.rigctld_clients()));
  }
  t.Family("zazo_requests_total", "counter", "Requests answered, by command and hamlib result.");
  // Holds pointers into the station's metrics, so the live counters are read in place and not
  // copied. The loops below all run over this table, and a further protocol would need only a row
  // here, plus its client count above.
  const std::pair<const char*, const ProtocolMetrics*> protocols[] = {{"rotctld", &m.rotctld},
                                                                      {"rigctld", &m.rigctld}};
  for (const auto& [name, p] : protocols) {
    // One sample for each command and result pair that ForEach visits; other pairs have no series.
    // The name is captured by an initializer because C++17 does not let a lambda capture a
    // structured binding directly.
    p->requests.ForEach(
        [&, name = name](std::string_view command, std::string_view result, std::uint64_t n) {
          t.Sample("zazo_requests_total",
                   {{"protocol", name}, {"command", command}, {"result", result}}, D(n));
        });
  }
  t.Family("zazo_requests_overtaken_total", "counter",
           "Frequency and mode sets a later one for the same radio side replaced before they "
           "reached the radio (each still answered).");
  for (const auto& [name, p] : protocols) {
    t.Sample("zazo_requests_overtaken_total", {{"protocol", name}}, D(p->overtaken.value()));
  }
  t.Family("zazo_request_duration_seconds", "histogram",
           "Time from a request line's arrival to its reply's write.");
  for (const auto& [name, p] : protocols) {
    t.Histogram("zazo_request_duration_seconds", {{"protocol", name}}, p->latency.Read());
  }
}

void Ticks(MetricsText& t, const MetricsSources& src) {
  const StationMetrics& m = *src.station;
  t.Family("zazo_tick_lateness_seconds", "histogram",
           "How late each rotor tick ran on its ideal schedule.");
  // Read once and used twice: the histogram and zazo_ticks_total come from the same reading, so a
  // count of 1200 shows as 1200 in both. Missed ticks are a separate counter, read a moment later.
  const LatencyHistogram::Reading lateness = m.tick_lateness.Read();
  t.Histogram("zazo_tick_lateness_seconds", {}, lateness);
  // From the counts the tick adds to itself: reading the tick statistics
  // would take the lock every tick takes.
  t.Family("zazo_ticks_total", "counter", "Rotor ticks delivered.");
  t.Sample("zazo_ticks_total", static_cast<double>(lateness.count));
  t.Family("zazo_ticks_missed_total", "counter", "Rotor tick periods skipped.");
  t.Sample("zazo_ticks_missed_total", D(m.ticks_missed.value()));
}

}  // namespace

// Builds the whole page in memory and returns it. src.snapshot and src.station are dereferenced
// without a test and must be set; src.journal and src.relays may be null, and the client callables
// may be empty.
std::string RenderMetrics(const MetricsSources& src) {
  MetricsText t;
  // A single read serves the enabled flag, the rotor and the radio, so these agree with each
  // other. Reading again in each section could mix two ticks on one page.
  const DriverSnapshot snap = src.snapshot->Read();
  t.Family("zazo_build_info", "gauge", "zazod's version.");
  t.Sample("zazo_build_info", {{"version", src.version}}, 1);
  t.Family("zazo_start_time_seconds", "gauge", "When zazod started, in Unix time.");
  t.Sample("zazo_start_time_seconds", static_cast<double>(src.station->start_time_s));
  t.Family("zazo_driver_enabled", "gauge", "1 while the driver is enabled.");
  t.Sample("zazo_driver_enabled", snap.enabled ? 1 : 0);
  Rotor(t, src, snap);
  if (src.journal) Health(t, *src.journal);
  Radio(t, src, snap);
  Requests(t, src);
  Ticks(t, src);
  t.Family("zazo_settings_saves_total", "counter", "Writes of zlmdrv.ini, by result.");
  // Both results are written even at 0, so each series exists before the first save, and a first
  // failure shows as a step from 0 to 1 rather than as a new series.
  t.Sample("zazo_settings_saves_total", {{"result", "ok"}}, D(src.station->saves_ok.value()));
  t.Sample("zazo_settings_saves_total", {{"result", "failed"}},
           D(src.station->saves_failed.value()));
  return t.text();
}

}  // namespace zazo::zazod
