/*
 * Turns the pass journal into text for the command line: a table of passes followed by a check of
 * each motor's speed, or one pass as JSON or CSV. Both commands go through OpenJournal, which
 * opens the store for reading and turns a missing file into a message with a hint. Failures come
 * back as a Status for the caller to print. ListPasses fills its output only once everything has
 * been read, so a failure halfway leaves the caller's string as it was.
 */
#include "host/zazo/journal_commands.h"

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <limits>
#include <memory>
#include <vector>

#include "host/journal/journal_export.h"
#include "host/journal/journal_store.h"

namespace zazo::cli {
namespace {

using journal::JournalStore;

// True for whatever stat can reach, a directory included; false too when a parent directory may
// not be searched.
bool Exists(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0;
}

Status OpenJournal(const std::string& path, std::unique_ptr<JournalStore>* store) {
  if (!Exists(path)) {
    return Status::NotFound("no pass journal at " + path +
                            " (zazod writes it once a tracker has run; --journal FILE reads "
                            "another)");
  }
  return JournalStore::Open(path, JournalStore::Access::kRead, store);
}

// Uses the time zone of the machine running the command; milliseconds are cut, not rounded.
std::string LocalTime(std::int64_t unix_ms) {
  const std::time_t t = static_cast<std::time_t>(unix_ms / 1000);
  std::tm tm{};
  ::localtime_r(&t, &tm);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &tm);
  return text;
}

std::string Duration(double seconds) {
  // Rounding comes before the choice of form, so 3599.6 s becomes 3600 and prints as "1h00m", not
  // "59m60s". From an hour up the seconds are dropped: 3725 s gives "1h02m".
  const long s = std::lround(seconds);
  char text[32];
  if (s >= 3600) {
    std::snprintf(text, sizeof text, "%ldh%02ldm", s / 3600, s / 60 % 60);
  } else {
    std::snprintf(text, sizeof text, "%ldm%02lds", s / 60, s % 60);
  }
  return text;
}

std::string Deg(const std::optional<double>& v) {
  if (!v) return "-";
  char text[32];
  std::snprintf(text, sizeof text, "%.1f", *v);
  return text;
}

// Takes a copy because it sorts. `v` must not be empty, or the even branch would index before its
// start; {4, 1, 3, 2} gives 2.5.
double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const std::size_t n = v.size();
  return n % 2 == 1 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2.0;
}

// Indexed by the numeric value of journal::Motion, so the order must follow that enum.
constexpr const char* kMotionText[journal::kMotions] = {"azimuth right", "azimuth left",
                                                        "elevation up", "elevation down"};

}  // namespace

std::string DefaultJournalPath() {
  std::string dir;
  if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg != nullptr && *xdg != '\0') {
    dir = std::string(xdg) + "/zazo";
  } else if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') {
    dir = std::string(home) + "/.config/zazo";
  } else {
    dir = "zazo";
  }
  const std::string own = dir + "/journal.sqlite";
  const std::string service = "/var/lib/zazo/journal.sqlite";
  // With neither file present the user's own path is returned, so that is the one the "no pass
  // journal" message names.
  return !Exists(own) && Exists(service) ? service : own;
}

Status ListPasses(const std::string& path, int last, std::string* out) {
  std::unique_ptr<JournalStore> store;
  if (Status s = OpenJournal(path, &store); !s.ok()) return s;
  Status s;
  const std::vector<journal::PassRow> rows = store->RecentPasses(last, &s);
  if (!s.ok()) return s;
  std::string text;
  char line[320];
  std::snprintf(line, sizeof line, "%5s  %-19s  %8s  %-28s  %9s  %7s  %6s\n", "pass", "start",
                "duration", "client", "max error", "p95", "stalls");
  text += line;
  for (const journal::PassRow& p : rows) {
    const journal::PassSummary& m = p.summary;
    const std::string duration = p.ended_ms ? Duration(m.duration_s) : "running";
    // The precision in %-28.28s cuts a long client name, which keeps the columns aligned and the
    // line within its buffer.
    std::snprintf(line, sizeof line, "%5lld  %-19s  %8s  %-28.28s  %9s  %7s  %6d%s\n",
                  static_cast<long long>(p.id), LocalTime(p.started_ms).c_str(), duration.c_str(),
                  p.client.c_str(), (Deg(m.error_max_deg) + " deg").c_str(),
                  Deg(m.error_p95_deg).c_str(), m.stalls,
                  p.end_reason.find("stopped during") != std::string::npos ? "  (cut short)" : "");
    text += line;
  }
  if (rows.empty()) text += "(no passes yet)\n";
  // Whether a motor slowed: its latest speed against the median of up to
  // 20 passes before.
  for (int i = 0; i < journal::kMotions; ++i) {
    const std::vector<double> speeds = store->RecentSpeeds(
        static_cast<journal::Motion>(i), 21, std::numeric_limits<std::int64_t>::max(), &s);
    if (!s.ok()) return s;
    if (speeds.empty()) continue;
    const std::vector<double> before(speeds.begin() + 1, speeds.end());
    // The latest speed is at the front and is kept out of its own median. A verdict needs at least
    // three earlier ones, so four in all.
    if (before.size() < 3) {
      std::snprintf(line, sizeof line, "motor %-14s %.2f deg/s (too few passes to compare)\n",
                    kMotionText[i], speeds.front());
    } else {
      const double median = Median(before);
      // With a median of 5.0 deg/s, 3.9 is slow and 4.1 is ok.
      const bool slow = speeds.front() < 0.8 * median;
      std::snprintf(line, sizeof line, "motor %-14s %.2f deg/s, median %.2f of %zu passes: %s\n",
                    kMotionText[i], speeds.front(), median, before.size(),
                    slow ? "SLOW (more than 20% below the median)" : "ok");
    }
    text += line;
  }
  *out = std::move(text);
  return Status::Ok();
}

Status ExportPass(const std::string& path, std::int64_t id, bool json, std::string* out) {
  std::unique_ptr<JournalStore> store;
  if (Status s = OpenJournal(path, &store); !s.ok()) return s;
  Status s = json ? journal::PassJson(*store, id, out) : journal::PassCsv(*store, id, out);
  // Ends the JSON with a newline for the terminal; CSV goes out as the exporter wrote it.
  if (s.ok() && json) *out += "\n";
  return s;
}

}  // namespace zazo::cli
