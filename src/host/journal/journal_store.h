#ifndef ZAZO_HOST_JOURNAL_JOURNAL_STORE_H_
#define ZAZO_HOST_JOURNAL_JOURNAL_STORE_H_

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/journal/pass_summary.h"
#include "platform/status.h"

struct sqlite3;
struct sqlite3_stmt;

namespace zazo::journal {

// One pass as the journal lists it.
struct PassRow {
  std::int64_t id = 0;
  std::int64_t started_ms = 0;  // Unix time
  std::optional<std::int64_t> ended_ms;
  std::string client;
  std::string end_reason;
  std::int64_t dropped_samples = 0;  // lost to a full queue
  double error_threshold_deg = 0;
  double relay_on_s[kMotions] = {};
  PassSummary summary;  // once ended
};

struct PassTarget {
  std::int64_t t_ms = 0;
  std::int16_t az = 0;
  std::int16_t el = 0;
};

struct PassEvent {
  std::int64_t t_ms = 0;
  std::string kind;  // "stall", "stall cleared", "frequency", "park", ...
  std::string detail;
};

// The pass journal: one SQLite file in WAL mode, so a reader (zazo, the
// page) never waits for the writer and a process killed mid-write leaves
// the last committed transaction. One store per thread; the daemon's
// writer is the one journal thread, readers open their own store.
//
// Every failure comes back as a Status naming the file and SQLite's
// message; a failed write leaves what was committed before it.
class JournalStore {
 public:
  enum class Access { kWrite, kRead };
  // kWrite creates the file and its tables when missing; kRead wants them.
  static Status Open(const std::string& path, Access access, std::unique_ptr<JournalStore>* out);
  ~JournalStore();
  JournalStore(const JournalStore&) = delete;
  JournalStore& operator=(const JournalStore&) = delete;

  const std::string& path() const { return path_; }

  // Writes between Begin and Commit form one transaction.
  Status Begin();
  Status Commit();

  // A new pass; its id, or 0 with `status` set.
  std::int64_t BeginPass(std::int64_t started_ms, std::string_view client,
                         double error_threshold_deg, Status* status);
  Status AddSample(std::int64_t pass, const PassSample& sample);
  Status AddTarget(std::int64_t pass, const PassTarget& target);
  Status AddEvent(std::int64_t pass, std::int64_t t_ms, std::string_view kind,
                  std::string_view detail);
  // Ends a pass: its summary comes from its stored samples.
  Status EndPass(std::int64_t pass, std::int64_t ended_ms, double duration_s,
                 std::string_view reason, const double (&relay_on_s)[kMotions],
                 std::int64_t dropped_samples);
  // Passes a process left open (killed, or the machine stopped): each is
  // ended at its last sample with `reason`. Returns how many.
  int EndUnfinished(std::string_view reason, Status* status);
  // Deletes the passes that started before `cutoff_ms`, with their samples.
  int DeleteStartedBefore(std::int64_t cutoff_ms, Status* status);

  // Newest first.
  std::vector<PassRow> RecentPasses(int limit, Status* status);
  std::optional<PassRow> Pass(std::int64_t id, Status* status);
  std::vector<PassSample> Samples(std::int64_t pass, Status* status);
  std::vector<PassTarget> Targets(std::int64_t pass, Status* status);
  std::vector<PassEvent> Events(std::int64_t pass, Status* status);
  // The measured speeds of `motion` in the `limit` ended passes before
  // `before_pass` (newest first), skipping passes without one.
  std::vector<double> RecentSpeeds(Motion motion, int limit, std::int64_t before_pass,
                                   Status* status);
  // Bytes of the file and its write-ahead log.
  std::int64_t SizeBytes() const;

 private:
  JournalStore(std::string path, sqlite3* db)
      : path_(std::move(path)), wal_path_(path_ + "-wal"), db_(db) {}
  Status Exec(const char* sql);
  Status Error(const char* what) const;
  // Runs `sql`, whose one parameter is a pass id, and hands each row to
  // `row`; a failure names `what`.
  Status ForEachRowOfPass(const char* sql, std::int64_t pass, const char* what,
                          const std::function<void(sqlite3_stmt*)>& row);
  // A statement kept for the life of the store.
  sqlite3_stmt* Prepared(int slot, const char* sql, Status* status);

  std::string path_;
  std::string wal_path_;
  sqlite3* db_;
  static constexpr int kStatements = 8;
  sqlite3_stmt* statements_[kStatements] = {};
};

}  // namespace zazo::journal

#endif  // ZAZO_HOST_JOURNAL_JOURNAL_STORE_H_
