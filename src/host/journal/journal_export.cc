/*
 * Turns journal rows into text for other programs. Each export runs its store queries in turn,
 * stops at the first that fails and builds the whole text in memory, so `out` is assigned only on
 * success and keeps its old content otherwise. A missing value becomes null in JSON and an empty
 * field in CSV.
 */
#include "host/journal/journal_export.h"

#include <cstdio>
#include <nlohmann/json.hpp>

namespace zazo::journal {
namespace {

using nlohmann::json;

json Optional(const std::optional<double>& v) { return v ? json(*v) : json(nullptr); }

json PassObject(const PassRow& p) {
  const PassSummary& m = p.summary;
  json speeds = json::object();
  json relays = json::object();
  for (int i = 0; i < kMotions; ++i) {
    speeds[kMotionNames[i]] = Optional(m.speed_deg_s[i]);
    relays[kMotionNames[i]] = p.relay_on_s[i];
  }
  return json{{"id", p.id},
              {"started_ms", p.started_ms},
              {"ended_ms", p.ended_ms ? json(*p.ended_ms) : json(nullptr)},
              {"client", p.client},
              {"end_reason", p.end_reason},
              {"duration_s", m.duration_s},
              {"samples", m.samples},
              {"error_mean_deg", Optional(m.error_mean_deg)},
              {"error_p95_deg", Optional(m.error_p95_deg)},
              {"error_max_deg", Optional(m.error_max_deg)},
              {"error_over_s", m.error_over_s},
              {"error_threshold_deg", p.error_threshold_deg},
              {"travel_az_deg", m.travel_az_deg},
              {"travel_el_deg", m.travel_el_deg},
              {"stalls", m.stalls},
              {"dropped_samples", p.dropped_samples},
              {"speed_deg_s", speeds},
              {"relay_on_s", relays}};
}

// The store returns an empty optional both when the query fails and when the id is unknown, so the
// status has to be tested first; only then does an empty result mean NotFound.
Status Find(JournalStore& store, std::int64_t id, PassRow* row) {
  Status s;
  std::optional<PassRow> p = store.Pass(id, &s);
  if (!s.ok()) return s;
  if (!p) return Status::NotFound("the journal holds no pass " + std::to_string(id));
  *row = *p;
  return Status::Ok();
}

// Empty without a target, since the target angles then mean nothing and an error computed from
// them would look like a real one.
std::optional<double> SampleError(const PassSample& s) {
  if (!s.has_target) return std::nullopt;
  return PointingErrorDeg(s.target_az, s.target_el, s.az, s.el);
}

}  // namespace

Status PassListJson(JournalStore& store, int limit, std::string* out) {
  Status s;
  const std::vector<PassRow> rows = store.RecentPasses(limit, &s);
  if (!s.ok()) return s;
  // Made an array explicitly: a default json value is null, so an empty journal would give null in
  // place of [].
  json list = json::array();
  for (const PassRow& p : rows) list.push_back(PassObject(p));
  *out = json{{"passes", list}}.dump();
  return Status::Ok();
}

Status PassJson(JournalStore& store, std::int64_t id, std::string* out) {
  PassRow row;
  // Looked up before the child rows, because an unknown id would otherwise just give empty lists
  // and an OK status.
  if (Status s = Find(store, id, &row); !s.ok()) return s;
  Status s;
  const std::vector<PassSample> samples = store.Samples(id, &s);
  if (!s.ok()) return s;
  // The store calls share one status and each overwrites it, so it must be tested before the next
  // call.
  const std::vector<PassTarget> targets = store.Targets(id, &s);
  if (!s.ok()) return s;
  const std::vector<PassEvent> events = store.Events(id, &s);
  if (!s.ok()) return s;
  json js = json::array();
  for (const PassSample& p : samples) {
    // Readers find these values by position, so a new one belongs at the end and a missing one is
    // written as null, not left out.
    js.push_back(json::array({p.t_ms, p.has_target ? json(p.target_az) : json(nullptr),
                              p.has_target ? json(p.target_el) : json(nullptr), p.az, p.el,
                              Optional(SampleError(p)), p.relays, p.status}));
  }
  json jt = json::array();
  for (const PassTarget& t : targets) jt.push_back(json::array({t.t_ms, t.az, t.el}));
  json je = json::array();
  for (const PassEvent& e : events) je.push_back(json::array({e.t_ms, e.kind, e.detail}));
  *out = json{{"pass", PassObject(row)}, {"samples", js}, {"targets", jt}, {"events", je}}.dump();
  return Status::Ok();
}

Status PassCsv(JournalStore& store, std::int64_t id, std::string* out) {
  PassRow row;
  if (Status s = Find(store, id, &row); !s.ok()) return s;
  Status s;
  const std::vector<PassSample> samples = store.Samples(id, &s);
  if (!s.ok()) return s;
  std::string text = "t_s,target_az,target_el,az,el,error_deg,relays,status\n";
  char line[160];
  for (const PassSample& p : samples) {
    if (p.has_target) {
      // Times are stored in milliseconds and written in seconds: 12345 gives 12.345. SampleError
      // can be dereferenced here because has_target was just tested.
      std::snprintf(line, sizeof line, "%.3f,%d,%d,%d,%d,%.4f,%u,%u\n",
                    static_cast<double>(p.t_ms) / 1000.0, p.target_az, p.target_el, p.az, p.el,
                    *SampleError(p), p.relays, p.status);
    } else {
      // The commas stay where the target and error fields are empty, so both forms have eight
      // columns and match the header.
      std::snprintf(line, sizeof line, "%.3f,,,%d,%d,,%u,%u\n",
                    static_cast<double>(p.t_ms) / 1000.0, p.az, p.el, p.relays, p.status);
    }
    text += line;
  }
  *out = std::move(text);
  return Status::Ok();
}

}  // namespace zazo::journal
