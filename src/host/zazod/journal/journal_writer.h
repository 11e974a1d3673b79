#ifndef ZAZO_HOST_ZAZOD_JOURNAL_JOURNAL_WRITER_H_
#define ZAZO_HOST_ZAZOD_JOURNAL_JOURNAL_WRITER_H_

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "host/common/logger.h"
#include "host/journal/journal_store.h"
#include "host/zazod/journal/journal_record.h"
#include "host/zazod/journal/rotor_health.h"
#include "host/zazod/journal/spsc_ring.h"
#include "platform/status.h"

namespace zazo::zazod {

struct JournalOptions {
  bool enabled = true;
  std::string path;        // empty: journal.sqlite in the settings directory
  int keep_days = 90;      // passes that started longer ago are deleted
  double error_deg = 5.0;  // a pass counts the seconds its error is above this
};

// Applies the driver thread's records to the store: a pass begins, takes
// its targets, samples and events, and ends with its summary, after which
// the axes' speeds are checked against the passes before (RotorHealth).
// The journal thread's work, apart from the thread, so tests run it
// synchronously.
class JournalIngest {
 public:
  JournalIngest(journal::JournalStore& store, const JournalOptions& options, RotorHealth& health,
                Logger& log)
      : store_(store), options_(options), health_(health), log_(log) {}
  void Apply(const JournalRecord& r);
  bool in_pass() const { return pass_ != 0; }

 private:
  void Failed(const Status& s);

  journal::JournalStore& store_;
  const JournalOptions& options_;
  RotorHealth& health_;
  Logger& log_;
  std::int64_t pass_ = 0;
  std::int64_t start_us_ = 0;
  std::int64_t start_wall_ms_ = 0;
  std::uint64_t start_dropped_ = 0;
  double start_relay_s_[journal::kMotions] = {};
  bool failed_logged_ = false;
};

// The pass journal's thread, zazod-journal: it takes the records the
// driver thread queues and writes them to SQLite, one transaction after
// each tick's sample while a pass runs (else every quarter second), so a
// killed zazod loses at most a quarter second.
//
// Push is for one producer thread (the driver thread); it never waits and
// never allocates. Samples are dropped (and counted) once the queue is
// three quarters full, so the records that begin and end a pass still find
// room; anything is dropped when it is full.
class JournalWriter {
 public:
  // Opens the journal at options.path, ends the passes a killed zazod left
  // open, applies the retention and starts the thread. A journal not there
  // yet is made when the first pass begins (so a zazod that never tracks
  // writes nothing).
  static Status Start(const JournalOptions& options, Logger& log,
                      std::unique_ptr<JournalWriter>* out);
  // Writes what is queued, then stops the thread.
  ~JournalWriter();
  JournalWriter(const JournalWriter&) = delete;
  JournalWriter& operator=(const JournalWriter&) = delete;

  // Driver thread only. False: dropped.
  bool Push(const JournalRecord& r);
  // Samples dropped so far. Any thread.
  std::uint64_t dropped() const { return dropped_.load(std::memory_order_relaxed); }
  std::uint64_t committed_transactions() const {
    return transactions_.load(std::memory_order_relaxed);
  }
  const RotorHealth& health() const { return health_; }
  const std::string& path() const { return options_.path; }
  // Bytes of the journal on disk (file and write-ahead log). Any thread.
  std::int64_t size_bytes() const { return size_bytes_.load(std::memory_order_relaxed); }

  static constexpr std::size_t kQueueSlots = 8192;
  // Whether a record of `kind` is queued when `queued` of `capacity` slots
  // are taken: samples only below three quarters, the rest while any
  // slot is free.
  static bool Admits(JournalRecord::Kind kind, std::size_t queued, std::size_t capacity) {
    return kind == JournalRecord::Kind::kSample ? queued < capacity * 3 / 4 : queued < capacity;
  }

 private:
  JournalWriter(const JournalOptions& options, Logger& log);
  // Opens or makes the store; ends the passes left open, applies the
  // retention and reads the rotor's health from the last pass.
  Status OpenStore(Logger& log);
  void Run();
  void Drain();
  void ApplyRetention();

  const JournalOptions options_;
  Logger& log_;
  // Both null until the journal exists (made at the first pass).
  std::unique_ptr<journal::JournalStore> store_;
  RotorHealth health_;
  std::unique_ptr<JournalIngest> ingest_;
  bool open_failure_logged_ = false;  // journal thread
  SpscRing<JournalRecord, kQueueSlots> ring_;
  std::atomic<std::uint64_t> dropped_{0};
  std::atomic<std::uint64_t> transactions_{0};
  std::atomic<std::int64_t> size_bytes_{0};
  std::mutex mu_;
  std::condition_variable wake_;
  bool stop_ = false;  // guarded by mu_
  // A sample came since the journal thread last looked (Push wakes it).
  std::atomic<bool> sample_waiting_{false};
  std::thread thread_;
};

}  // namespace zazo::zazod

#endif  // ZAZO_HOST_ZAZOD_JOURNAL_JOURNAL_WRITER_H_
