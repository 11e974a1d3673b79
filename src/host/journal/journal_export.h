#ifndef ZAZO_HOST_JOURNAL_JOURNAL_EXPORT_H_
#define ZAZO_HOST_JOURNAL_JOURNAL_EXPORT_H_

#include <cstdint>
#include <string>

#include "host/journal/journal_store.h"
#include "platform/status.h"

namespace zazo::journal {

// The journal as others read it: the page's JSON, `zazo pass N --csv` and
// `--json`. Each returns a Status naming what failed; NotFound for a pass
// the journal does not hold.

// {"passes": [ {id, started_ms, ended_ms, client, end_reason, duration_s,
// samples, error_mean_deg, error_p95_deg, error_max_deg, error_over_s,
// error_threshold_deg, travel_az_deg, travel_el_deg, stalls,
// dropped_samples, speed_deg_s: {azimuth_right, ...}, relay_on_s: {...}}
// ...]}, newest first. A pass still running has ended_ms null.
Status PassListJson(JournalStore& store, int limit, std::string* out);
// {"pass": {as above}, "samples": [[t_ms, target_az|null, target_el|null,
// az, el, error_deg|null, relays, status], ...], "targets": [[t_ms, az,
// el], ...], "events": [[t_ms, kind, detail], ...]}
Status PassJson(JournalStore& store, std::int64_t id, std::string* out);
// One line per sample: t_s,target_az,target_el,az,el,error_deg,relays,status
// after a header line; empty fields where no target was set.
Status PassCsv(JournalStore& store, std::int64_t id, std::string* out);

}  // namespace zazo::journal

#endif  // ZAZO_HOST_JOURNAL_JOURNAL_EXPORT_H_
