/*
 * Keeps passes and their samples, targets and events in an SQLite file over a single connection.
 * BeginPass inserts a row without an end time and returns its id, under which the Add methods
 * store child rows; EndPass then reads the samples back, summarizes them and completes the row.
 * EndUnfinished does the same for passes that were left open. The frequent inserts reuse compiled
 * statements kept in statements_, while other queries compile a short-lived Statement. Begin and
 * Commit let the caller group writes; no other method opens a transaction.
 */
#include "host/journal/journal_store.h"

#include <sqlite3.h>
#include <sys/stat.h>

#include <functional>
#include <utility>

#include "host/journal/sqlite_memory.h"

namespace zazo::journal {
namespace {

// Run at every writable open, so each statement must be harmless when repeated. IF NOT EXISTS
// leaves an existing table as it is: a column added here does not reach files already made. A NULL
// ended_ms marks a pass that has not been ended, and the summary columns stay NULL until EndPass.
// The child tables declare no foreign key, so nothing removes their rows along with a pass except
// DeleteStartedBefore.
constexpr const char* kSchema = R"sql(
CREATE TABLE IF NOT EXISTS passes(
  id INTEGER PRIMARY KEY,
  started_ms INTEGER NOT NULL,
  ended_ms INTEGER,
  client TEXT NOT NULL DEFAULT '',
  end_reason TEXT NOT NULL DEFAULT '',
  error_threshold_deg REAL NOT NULL DEFAULT 5,
  dropped_samples INTEGER NOT NULL DEFAULT 0,
  duration_s REAL, samples INTEGER,
  error_mean_deg REAL, error_p95_deg REAL, error_max_deg REAL, error_over_s REAL,
  travel_az_deg REAL, travel_el_deg REAL, stalls INTEGER,
  speed_azimuth_right REAL, speed_azimuth_left REAL,
  speed_elevation_up REAL, speed_elevation_down REAL,
  relay_azimuth_right_s REAL, relay_azimuth_left_s REAL,
  relay_elevation_up_s REAL, relay_elevation_down_s REAL);
CREATE INDEX IF NOT EXISTS passes_started ON passes(started_ms);
CREATE TABLE IF NOT EXISTS samples(
  pass_id INTEGER NOT NULL, t_ms INTEGER NOT NULL,
  target_az INTEGER, target_el INTEGER, az INTEGER NOT NULL, el INTEGER NOT NULL,
  relays INTEGER NOT NULL, status INTEGER NOT NULL);
CREATE INDEX IF NOT EXISTS samples_pass ON samples(pass_id, t_ms);
CREATE TABLE IF NOT EXISTS targets(
  pass_id INTEGER NOT NULL, t_ms INTEGER NOT NULL, az INTEGER NOT NULL, el INTEGER NOT NULL);
CREATE INDEX IF NOT EXISTS targets_pass ON targets(pass_id, t_ms);
CREATE TABLE IF NOT EXISTS events(
  pass_id INTEGER NOT NULL, t_ms INTEGER NOT NULL, kind TEXT NOT NULL, detail TEXT NOT NULL);
CREATE INDEX IF NOT EXISTS events_pass ON events(pass_id, t_ms);
)sql";

// ReadPass reads these by position, so the order here and the numbers there must change together.
// Counting from 0, the speeds are columns 16 to 19 and the relay times 20 to 23.
constexpr const char* kPassColumns =
    "id, started_ms, ended_ms, client, end_reason, error_threshold_deg, dropped_samples, "
    "duration_s, samples, error_mean_deg, error_p95_deg, error_max_deg, error_over_s, "
    "travel_az_deg, travel_el_deg, stalls, speed_azimuth_right, speed_azimuth_left, "
    "speed_elevation_up, speed_elevation_down, relay_azimuth_right_s, relay_azimuth_left_s, "
    "relay_elevation_up_s, relay_elevation_down_s";

// Indexes into statements_. A slot must stay with one SQL text, because Prepared compiles the text
// only the first time the slot is used.
enum Slot { kInsertSample, kInsertTarget, kInsertEvent, kInsertPass };

// Finishes a statement on every path.
class Statement {
 public:
  Statement(sqlite3* db, const char* sql) {
    // A failed prepare leaves s_ null, which sqlite3_finalize accepts; callers test ok() before
    // they use get().
    ok_ = sqlite3_prepare_v2(db, sql, -1, &s_, nullptr) == SQLITE_OK;
  }
  ~Statement() { sqlite3_finalize(s_); }
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;
  bool ok() const { return ok_; }
  sqlite3_stmt* get() const { return s_; }

 private:
  sqlite3_stmt* s_ = nullptr;
  bool ok_ = false;
};

std::optional<double> OptionalDouble(sqlite3_stmt* s, int column) {
  // The type has to be asked for first, as sqlite3_column_double reads NULL as 0.0 and a missing
  // value would pass for a measured zero.
  if (sqlite3_column_type(s, column) == SQLITE_NULL) return std::nullopt;
  return sqlite3_column_double(s, column);
}

std::string Text(sqlite3_stmt* s, int column) {
  const unsigned char* t = sqlite3_column_text(s, column);
  // Copied because SQLite's pointer is valid only until the statement is stepped or finalized; a
  // NULL column becomes an empty string.
  return t ? std::string(reinterpret_cast<const char*>(t)) : std::string();
}

void BindOptional(sqlite3_stmt* s, int index, const std::optional<double>& v) {
  if (v) {
    sqlite3_bind_double(s, index, *v);
  } else {
    sqlite3_bind_null(s, index);
  }
}

// Works for a pass that has not been ended too: its NULL summary columns read as 0 in the plain
// fields and as empty in the optional ones.
PassRow ReadPass(sqlite3_stmt* s) {
  PassRow p;
  p.id = sqlite3_column_int64(s, 0);
  p.started_ms = sqlite3_column_int64(s, 1);
  if (sqlite3_column_type(s, 2) != SQLITE_NULL) p.ended_ms = sqlite3_column_int64(s, 2);
  p.client = Text(s, 3);
  p.end_reason = Text(s, 4);
  p.error_threshold_deg = sqlite3_column_double(s, 5);
  p.dropped_samples = sqlite3_column_int64(s, 6);
  PassSummary& m = p.summary;
  m.duration_s = sqlite3_column_double(s, 7);
  m.samples = sqlite3_column_int(s, 8);
  m.error_mean_deg = OptionalDouble(s, 9);
  m.error_p95_deg = OptionalDouble(s, 10);
  m.error_max_deg = OptionalDouble(s, 11);
  m.error_over_s = sqlite3_column_double(s, 12);
  m.travel_az_deg = sqlite3_column_double(s, 13);
  m.travel_el_deg = sqlite3_column_double(s, 14);
  m.stalls = sqlite3_column_int(s, 15);
  for (int i = 0; i < kMotions; ++i) {
    // The motion index must follow the column order: i = 2 reads columns 18 and 22, the speed and
    // relay time of elevation_up.
    m.speed_deg_s[i] = OptionalDouble(s, 16 + i);
    p.relay_on_s[i] = sqlite3_column_double(s, 20 + i);
  }
  return p;
}

}  // namespace

Status JournalStore::Open(const std::string& path, Access access,
                          std::unique_ptr<JournalStore>* out) {
  UseSqliteArena();
  sqlite3* db = nullptr;
  const int flags =
      access == Access::kWrite ? SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE : SQLITE_OPEN_READONLY;
  // NOMUTEX makes the connection do without its own locking, so a store must not be used from two
  // threads at once.
  const int rc = sqlite3_open_v2(path.c_str(), &db, flags | SQLITE_OPEN_NOMUTEX, nullptr);
  if (rc != SQLITE_OK) {
    // A failed open usually still yields a handle that holds the message and must be closed. The
    // text is copied into the status before the close; without a handle only the result code can
    // be described.
    Status s =
        Status::Error(StatusCode::kUnavailable,
                      "journal " + path + ": " + (db ? sqlite3_errmsg(db) : sqlite3_errstr(rc)));
    sqlite3_close(db);
    return s;
  }
  // From here the store owns the connection, so each early return below closes it through the
  // destructor.
  std::unique_ptr<JournalStore> store(new JournalStore(path, db));
  // A reader waits a little for a writer's checkpoint instead of failing.
  sqlite3_busy_timeout(db, 2000);
  if (access == Access::kWrite) {
    // WAL: readers never block the writer, and a killed writer leaves every
    // committed transaction. NORMAL syncs at checkpoints only: a crash of
    // the process loses nothing committed, a power cut at most the last
    // transactions, never the file's integrity.
    if (Status s = store->Exec("PRAGMA journal_mode=WAL"); !s.ok()) return s;
    if (Status s = store->Exec("PRAGMA synchronous=NORMAL"); !s.ok()) return s;
    // The writer appends: a small page cache is enough, and bounds the
    // memory the journal thread holds.
    if (Status s = store->Exec("PRAGMA cache_size=-256"); !s.ok()) return s;
    if (Status s = store->Exec(kSchema); !s.ok()) return s;
  } else {
    // SQLite opens a file without reading its content, so a wrong file shows only at the first
    // query. Compiling this one needs the passes table; it is never stepped, so an empty journal
    // is accepted.
    Statement probe(db, "SELECT id FROM passes LIMIT 1");
    if (!probe.ok()) return store->Error("not a pass journal");
  }
  *out = std::move(store);
  return Status::Ok();
}

JournalStore::~JournalStore() {
  // Must come before the close: sqlite3_close refuses to close a connection that still has
  // unfinalized statements. Slots that were never used are null and do no harm.
  for (sqlite3_stmt* s : statements_) sqlite3_finalize(s);
  sqlite3_close(db_);
}

Status JournalStore::Exec(const char* sql) {
  char* message = nullptr;
  if (sqlite3_exec(db_, sql, nullptr, nullptr, &message) == SQLITE_OK) return Status::Ok();
  Status s = Status::Error(StatusCode::kFailed,
                           "journal " + path_ + ": " + (message ? message : "failed"));
  // The message is allocated by SQLite and has to go back through its own free, after the status
  // has taken a copy.
  sqlite3_free(message);
  return s;
}

// sqlite3_errmsg describes the latest call on the connection, so call this straight after the
// failure, before any other SQLite call replaces the text.
Status JournalStore::Error(const char* what) const {
  return Status::Error(StatusCode::kFailed,
                       "journal " + path_ + ": " + what + ": " + sqlite3_errmsg(db_));
}

// Compiles the slot's statement on first use and afterwards hands the same one back, ready to
// bind. Status is written only on failure, so callers start with an OK one. After a failure the
// slot stays null and the next call tries again.
sqlite3_stmt* JournalStore::Prepared(int slot, const char* sql, Status* status) {
  sqlite3_stmt*& s = statements_[slot];
  if (s == nullptr && sqlite3_prepare_v2(db_, sql, -1, &s, nullptr) != SQLITE_OK) {
    *status = Error("prepare");
    s = nullptr;
    return nullptr;
  }
  // A statement that has been stepped must be reset before it takes new bindings. Reset keeps the
  // old values, so they are cleared separately; AddSample relies on that for samples without a
  // target.
  sqlite3_reset(s);
  sqlite3_clear_bindings(s);
  return s;
}

// Without a surrounding transaction each insert commits by itself, which is far slower. SQLite
// does not nest BEGIN, so a second one before Commit fails.
Status JournalStore::Begin() { return Exec("BEGIN"); }
Status JournalStore::Commit() { return Exec("COMMIT"); }

// Returns 0 on failure, which cannot be mistaken for a pass because SQLite numbers the rows of
// this table from 1.
std::int64_t JournalStore::BeginPass(std::int64_t started_ms, std::string_view client,
                                     double error_threshold_deg, Status* status) {
  *status = Status::Ok();
  sqlite3_stmt* s = Prepared(
      kInsertPass, "INSERT INTO passes(started_ms, client, error_threshold_deg) VALUES(?1, ?2, ?3)",
      status);
  if (!s) return 0;
  sqlite3_bind_int64(s, 1, started_ms);
  // The length is passed because a string_view need not end in a NUL. SQLITE_TRANSIENT makes
  // SQLite copy the bytes, as the cached statement outlives the caller's buffer.
  sqlite3_bind_text(s, 2, client.data(), static_cast<int>(client.size()), SQLITE_TRANSIENT);
  sqlite3_bind_double(s, 3, error_threshold_deg);
  if (sqlite3_step(s) != SQLITE_DONE) {
    *status = Error("new pass");
    return 0;
  }
  // This is the latest insert on the connection, so it must be read before another row of any
  // table is added.
  return sqlite3_last_insert_rowid(db_);
}

Status JournalStore::AddSample(std::int64_t pass, const PassSample& p) {
  Status status;
  sqlite3_stmt* s = Prepared(kInsertSample,
                             "INSERT INTO samples(pass_id, t_ms, target_az, target_el, az, el, "
                             "relays, status) VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)",
                             &status);
  if (!s) return status;
  sqlite3_bind_int64(s, 1, pass);
  sqlite3_bind_int64(s, 2, p.t_ms);
  // Parameters left unbound are stored as NULL, and Samples recognizes a sample without a target
  // by that. Both angles are written or neither.
  if (p.has_target) {
    sqlite3_bind_int(s, 3, p.target_az);
    sqlite3_bind_int(s, 4, p.target_el);
  }
  sqlite3_bind_int(s, 5, p.az);
  sqlite3_bind_int(s, 6, p.el);
  sqlite3_bind_int(s, 7, p.relays);
  sqlite3_bind_int(s, 8, p.status);
  return sqlite3_step(s) == SQLITE_DONE ? Status::Ok() : Error("sample");
}

Status JournalStore::AddTarget(std::int64_t pass, const PassTarget& t) {
  Status status;
  sqlite3_stmt* s = Prepared(
      kInsertTarget, "INSERT INTO targets(pass_id, t_ms, az, el) VALUES(?1, ?2, ?3, ?4)", &status);
  if (!s) return status;
  sqlite3_bind_int64(s, 1, pass);
  sqlite3_bind_int64(s, 2, t.t_ms);
  sqlite3_bind_int(s, 3, t.az);
  sqlite3_bind_int(s, 4, t.el);
  return sqlite3_step(s) == SQLITE_DONE ? Status::Ok() : Error("target");
}

Status JournalStore::AddEvent(std::int64_t pass, std::int64_t t_ms, std::string_view kind,
                              std::string_view detail) {
  Status status;
  sqlite3_stmt* s =
      Prepared(kInsertEvent,
               "INSERT INTO events(pass_id, t_ms, kind, detail) VALUES(?1, ?2, ?3, ?4)", &status);
  if (!s) return status;
  sqlite3_bind_int64(s, 1, pass);
  sqlite3_bind_int64(s, 2, t_ms);
  sqlite3_bind_text(s, 3, kind.data(), static_cast<int>(kind.size()), SQLITE_TRANSIENT);
  sqlite3_bind_text(s, 4, detail.data(), static_cast<int>(detail.size()), SQLITE_TRANSIENT);
  return sqlite3_step(s) == SQLITE_DONE ? Status::Ok() : Error("event");
}

// The summary is computed from the stored samples and the threshold saved when the pass began, so
// it describes what reached the journal. Inserts not yet committed count too, since they were made
// on this same connection. Relay times and the dropped count cannot be derived from the rows read
// here and come from the caller.
Status JournalStore::EndPass(std::int64_t pass, std::int64_t ended_ms, double duration_s,
                             std::string_view reason, const double (&relay_on_s)[kMotions],
                             std::int64_t dropped_samples) {
  Status status;
  std::optional<PassRow> row = Pass(pass, &status);
  if (!status.ok()) return status;
  // An unknown id needs its own answer: the UPDATE below would match no row and still report
  // success.
  if (!row) return Status::NotFound("journal " + path_ + ": no pass " + std::to_string(pass));
  const std::vector<PassSample> samples = Samples(pass, &status);
  if (!status.ok()) return status;
  const PassSummary m = SummarizePass(samples, duration_s, row->error_threshold_deg);
  // The numbered parameters tie the text to the bind calls below, with ?1 used last, in the WHERE.
  // Runs once a pass, so it is compiled afresh and takes no slot.
  Statement s(db_,
              "UPDATE passes SET ended_ms=?2, end_reason=?3, dropped_samples=?4, duration_s=?5, "
              "samples=?6, error_mean_deg=?7, error_p95_deg=?8, error_max_deg=?9, "
              "error_over_s=?10, travel_az_deg=?11, travel_el_deg=?12, stalls=?13, "
              "speed_azimuth_right=?14, speed_azimuth_left=?15, speed_elevation_up=?16, "
              "speed_elevation_down=?17, relay_azimuth_right_s=?18, relay_azimuth_left_s=?19, "
              "relay_elevation_up_s=?20, relay_elevation_down_s=?21 WHERE id=?1");
  if (!s.ok()) return Error("end pass");
  sqlite3_stmt* q = s.get();
  sqlite3_bind_int64(q, 1, pass);
  sqlite3_bind_int64(q, 2, ended_ms);
  sqlite3_bind_text(q, 3, reason.data(), static_cast<int>(reason.size()), SQLITE_TRANSIENT);
  sqlite3_bind_int64(q, 4, dropped_samples);
  sqlite3_bind_double(q, 5, m.duration_s);
  sqlite3_bind_int(q, 6, m.samples);
  BindOptional(q, 7, m.error_mean_deg);
  BindOptional(q, 8, m.error_p95_deg);
  BindOptional(q, 9, m.error_max_deg);
  sqlite3_bind_double(q, 10, m.error_over_s);
  sqlite3_bind_double(q, 11, m.travel_az_deg);
  sqlite3_bind_double(q, 12, m.travel_el_deg);
  sqlite3_bind_int(q, 13, m.stalls);
  for (int i = 0; i < kMotions; ++i) {
    // Speeds take parameters 14 to 17 and relay times 18 to 21: i = 3 binds 17 and 21, the
    // elevation_down pair. A motion without a speed is stored as NULL, which keeps it out of
    // RecentSpeeds.
    BindOptional(q, 14 + i, m.speed_deg_s[i]);
    sqlite3_bind_double(q, 18 + i, relay_on_s[i]);
  }
  return sqlite3_step(q) == SQLITE_DONE ? Status::Ok() : Error("end pass");
}

// Ends each open pass at its last sample, the latest moment the journal has evidence for. On an
// error it returns 0 and stops, and passes ended before that are not undone here.
int JournalStore::EndUnfinished(std::string_view reason, Status* status) {
  *status = Status::Ok();
  // The list is read completely before any pass is ended, because EndPass updates the very column
  // this query selects on.
  std::vector<std::pair<std::int64_t, std::int64_t>> open;  // id, started_ms
  {
    Statement s(db_, "SELECT id, started_ms FROM passes WHERE ended_ms IS NULL");
    if (!s.ok()) {
      *status = Error("unfinished passes");
      return 0;
    }
    while (sqlite3_step(s.get()) == SQLITE_ROW) {
      open.emplace_back(sqlite3_column_int64(s.get(), 0), sqlite3_column_int64(s.get(), 1));
    }
  }
  // The samples do not go through any relay accounting here, so the relay times of such a pass are
  // stored as zero.
  const double no_relay_time[kMotions] = {};
  for (const auto& [id, started_ms] : open) {
    std::int64_t last_ms = 0;
    {
      Statement s(db_, "SELECT MAX(t_ms) FROM samples WHERE pass_id=?1");
      if (!s.ok()) {
        *status = Error("unfinished pass");
        return 0;
      }
      sqlite3_bind_int64(s.get(), 1, id);
      // MAX over no rows still gives one row, holding NULL, which reads as 0: a pass without
      // samples ends when it started. With started_ms 1000000 and a last sample at 42500, it ends
      // at 1042500 and lasts 42.5 s.
      if (sqlite3_step(s.get()) == SQLITE_ROW) last_ms = sqlite3_column_int64(s.get(), 0);
    }
    *status = EndPass(id, started_ms + last_ms, static_cast<double>(last_ms) / 1000.0, reason,
                      no_relay_time, 0);
    if (!status->ok()) return 0;
  }
  return static_cast<int>(open.size());
}

// Only the start time counts, so a pass that has not been ended is removed as well if it began
// before the cutoff. One that started exactly at the cutoff stays.
int JournalStore::DeleteStartedBefore(std::int64_t cutoff_ms, Status* status) {
  *status = Status::Ok();
  // The passes go last: the other deletes find their rows through them, and would match nothing
  // once they were gone.
  const char* deletes[] = {
      "DELETE FROM samples WHERE pass_id IN (SELECT id FROM passes WHERE started_ms < ?1)",
      "DELETE FROM targets WHERE pass_id IN (SELECT id FROM passes WHERE started_ms < ?1)",
      "DELETE FROM events WHERE pass_id IN (SELECT id FROM passes WHERE started_ms < ?1)",
      "DELETE FROM passes WHERE started_ms < ?1"};
  int passes = 0;
  for (const char* sql : deletes) {
    Statement s(db_, sql);
    if (!s.ok()) {
      *status = Error("retention");
      return 0;
    }
    sqlite3_bind_int64(s.get(), 1, cutoff_ms);
    if (sqlite3_step(s.get()) != SQLITE_DONE) {
      *status = Error("retention");
      return 0;
    }
    // Overwritten in each round, so after the last delete it holds the number of passes and not of
    // child rows.
    passes = sqlite3_changes(db_);
  }
  return passes;
}

std::vector<PassRow> JournalStore::RecentPasses(int limit, Status* status) {
  *status = Status::Ok();
  std::vector<PassRow> rows;
  // The SQL text is a temporary that lives until the constructor returns; that is enough, since
  // SQLite compiles it there and does not need it afterwards.
  Statement s(
      db_,
      (std::string("SELECT ") + kPassColumns + " FROM passes ORDER BY id DESC LIMIT ?1").c_str());
  if (!s.ok()) {
    *status = Error("passes");
    return rows;
  }
  // SQLite takes a negative limit as no limit, and 0 gives an empty list.
  sqlite3_bind_int(s.get(), 1, limit);
  while (sqlite3_step(s.get()) == SQLITE_ROW) rows.push_back(ReadPass(s.get()));
  return rows;
}

// An id that is not in the journal gives an empty result with an OK status, so callers check the
// status first and the value second.
std::optional<PassRow> JournalStore::Pass(std::int64_t id, Status* status) {
  *status = Status::Ok();
  Statement s(db_, (std::string("SELECT ") + kPassColumns + " FROM passes WHERE id=?1").c_str());
  if (!s.ok()) {
    *status = Error("pass");
    return std::nullopt;
  }
  sqlite3_bind_int64(s.get(), 1, id);
  if (sqlite3_step(s.get()) != SQLITE_ROW) return std::nullopt;
  return ReadPass(s.get());
}

// Shared by the child-table readers: the SQL must take the pass id as ?1, and `what` only names
// the query in an error. The callback has to copy what it needs, as column pointers do not survive
// the next step. A pass without rows, or an unknown id, gives no calls and an OK status.
Status JournalStore::ForEachRowOfPass(const char* sql, std::int64_t pass, const char* what,
                                      const std::function<void(sqlite3_stmt*)>& row) {
  Statement s(db_, sql);
  if (!s.ok()) return Error(what);
  sqlite3_bind_int64(s.get(), 1, pass);
  while (sqlite3_step(s.get()) == SQLITE_ROW) row(s.get());
  return Status::Ok();
}

// Samples with the same t_ms come back in the order they were inserted, thanks to rowid. The index
// on (pass_id, t_ms) already holds rows in this order, so SQLite need not sort them.
std::vector<PassSample> JournalStore::Samples(std::int64_t pass, Status* status) {
  std::vector<PassSample> out;
  *status = ForEachRowOfPass(
      "SELECT t_ms, target_az, target_el, az, el, relays, status FROM samples "
      "WHERE pass_id=?1 ORDER BY t_ms, rowid",
      pass, "samples", [&](sqlite3_stmt* q) {
        PassSample p;
        p.t_ms = sqlite3_column_int64(q, 0);
        // The azimuth alone decides, as AddSample writes both target angles or neither. Without a
        // target the NULLs read as 0, so look at has_target before using them.
        p.has_target = sqlite3_column_type(q, 1) != SQLITE_NULL;
        p.target_az = static_cast<std::int16_t>(sqlite3_column_int(q, 1));
        p.target_el = static_cast<std::int16_t>(sqlite3_column_int(q, 2));
        p.az = static_cast<std::int16_t>(sqlite3_column_int(q, 3));
        p.el = static_cast<std::int16_t>(sqlite3_column_int(q, 4));
        p.relays = static_cast<std::uint8_t>(sqlite3_column_int(q, 5));
        p.status = static_cast<std::uint16_t>(sqlite3_column_int(q, 6));
        out.push_back(p);
      });
  return out;
}

std::vector<PassTarget> JournalStore::Targets(std::int64_t pass, Status* status) {
  std::vector<PassTarget> out;
  *status =
      ForEachRowOfPass("SELECT t_ms, az, el FROM targets WHERE pass_id=?1 ORDER BY t_ms, rowid",
                       pass, "targets", [&](sqlite3_stmt* q) {
                         out.push_back({sqlite3_column_int64(q, 0),
                                        static_cast<std::int16_t>(sqlite3_column_int(q, 1)),
                                        static_cast<std::int16_t>(sqlite3_column_int(q, 2))});
                       });
  return out;
}

std::vector<PassEvent> JournalStore::Events(std::int64_t pass, Status* status) {
  std::vector<PassEvent> out;
  *status = ForEachRowOfPass(
      "SELECT t_ms, kind, detail FROM events WHERE pass_id=?1 ORDER BY t_ms, rowid", pass, "events",
      [&](sqlite3_stmt* q) {
        // Text makes owned strings, so the events stay valid after the statement is finalized.
        out.push_back({sqlite3_column_int64(q, 0), Text(q, 1), Text(q, 2)});
      });
  return out;
}

// Gives the newest speeds first and skips passes without one. With before_pass 10 and limit 3 it
// takes passes 9, 8 and 7, or 9, 7 and 6 if pass 8 has no speed for this motion.
std::vector<double> JournalStore::RecentSpeeds(Motion motion, int limit, std::int64_t before_pass,
                                               Status* status) {
  *status = Status::Ok();
  std::vector<double> out;
  // A column name cannot be bound as a parameter, so it is put into the text. It comes from the
  // fixed name table, whose entries must match the schema: azimuth_right gives
  // speed_azimuth_right.
  const std::string column = std::string("speed_") + kMotionNames[static_cast<int>(motion)];
  Statement s(db_,
              ("SELECT " + column + " FROM passes WHERE id < ?1 AND ended_ms IS NOT NULL AND " +
               column + " IS NOT NULL ORDER BY id DESC LIMIT ?2")
                  .c_str());
  if (!s.ok()) {
    *status = Error("speeds");
    return out;
  }
  sqlite3_bind_int64(s.get(), 1, before_pass);
  sqlite3_bind_int(s.get(), 2, limit);
  while (sqlite3_step(s.get()) == SQLITE_ROW) out.push_back(sqlite3_column_double(s.get(), 0));
  return out;
}

// In WAL mode recent commits sit in a side file until a checkpoint, so the main file alone would
// understate the space used.
std::int64_t JournalStore::SizeBytes() const {
  std::int64_t total = 0;
  for (const std::string* p : {&path_, &wal_path_}) {
    // A file that cannot be examined adds nothing: 40960 bytes in the first and no second file
    // give 40960.
    struct stat st {};
    if (::stat(p->c_str(), &st) == 0) total += st.st_size;
  }
  return total;
}

}  // namespace zazo::journal
