#include "host/zazod/journal/journal_writer.h"

#include <pthread.h>
#include <sys/stat.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <vector>

#include "host/linux/thread_name.h"
#include "host/linux/thread_signals.h"

namespace zazo::zazod {
namespace {

// How often the journal thread commits what has come: a killed zazod loses
// at most this much of a pass.
constexpr auto kCommitEvery = std::chrono::milliseconds(250);
// How often the retention runs besides at start.
constexpr auto kRetentionEvery = std::chrono::hours(1);
constexpr std::int64_t kMsPerDay = 24LL * 3600 * 1000;

// Makes the journal's directory and its parents (the settings directory
// may not exist before the first save).
Status MakeParents(const std::string& path) {
  for (std::size_t at = path.find('/', 1); at != std::string::npos; at = path.find('/', at + 1)) {
    const std::string dir = path.substr(0, at);
    if (::mkdir(dir.c_str(), 0755) != 0 && errno != EEXIST) {
      return Status::FromErrno("cannot make " + dir, errno);
    }
  }
  return Status::Ok();
}

std::int64_t WallMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

}  // namespace

void JournalIngest::Failed(const Status& s) {
  // One line per failure mode is enough: a full disk fails every write.
  if (failed_logged_) return;
  failed_logged_ = true;
  log_.Line(Severity::kError, "journal: " + s.message() + "; the pass goes on unrecorded");
}

void JournalIngest::Apply(const JournalRecord& r) {
  using Kind = JournalRecord::Kind;
  if (r.kind == Kind::kPassStart) {
    if (pass_ != 0) {
      // The end was lost (a full queue): the new pass closes the old one.
      JournalRecord end = r;
      end.kind = Kind::kPassEnd;
      end.SetText("a new pass began before this one's end was recorded");
      Apply(end);
    }
    Status s;
    pass_ = store_.BeginPass(r.wall_ms, r.text, options_.error_deg, &s);
    if (!s.ok()) {
      Failed(s);
      pass_ = 0;
      return;
    }
    failed_logged_ = false;
    start_us_ = r.t_us;
    start_wall_ms_ = r.wall_ms;
    start_dropped_ = r.dropped;
    for (int m = 0; m < journal::kMotions; ++m) start_relay_s_[m] = r.relay_on_s[m];
    return;
  }
  if (pass_ == 0) return;  // nothing is recorded between passes
  const std::int64_t t_ms = (r.t_us - start_us_) / 1000;
  Status s;
  switch (r.kind) {
    case Kind::kTarget:
      s = store_.AddTarget(pass_, {t_ms, r.sample.target_az, r.sample.target_el});
      break;
    case Kind::kSample: {
      journal::PassSample sample = r.sample;
      sample.t_ms = t_ms;
      s = store_.AddSample(pass_, sample);
      break;
    }
    case Kind::kEvent:
      s = store_.AddEvent(pass_, t_ms, r.label, r.text);
      break;
    case Kind::kPassEnd: {
      double relay_s[journal::kMotions];
      for (int m = 0; m < journal::kMotions; ++m) relay_s[m] = r.relay_on_s[m] - start_relay_s_[m];
      const std::int64_t pass = pass_;
      pass_ = 0;
      s = store_.EndPass(pass, r.wall_ms, static_cast<double>(r.t_us - start_us_) / 1e6, r.text,
                         relay_s, static_cast<std::int64_t>(r.dropped - start_dropped_));
      if (s.ok()) {
        Status read;
        if (std::optional<journal::PassRow> row = store_.Pass(pass, &read)) {
          health_.Check(store_, pass, row->summary, log_);
        }
      }
      break;
    }
    case Kind::kPassStart:
      break;
  }
  if (!s.ok()) Failed(s);
}

Status JournalWriter::OpenStore(Logger& log) {
  if (Status s = MakeParents(options_.path); !s.ok()) return s;
  std::unique_ptr<journal::JournalStore> store;
  if (Status s =
          journal::JournalStore::Open(options_.path, journal::JournalStore::Access::kWrite, &store);
      !s.ok()) {
    return s;
  }
  Status s;
  const int ended = store->EndUnfinished("zazod stopped during the pass", &s);
  if (!s.ok()) return s;
  if (ended > 0) {
    log.Line(Severity::kWarning, "journal: " + std::to_string(ended) + " pass" +
                                     (ended == 1 ? "" : "es") +
                                     " left open by a zazod that stopped without ending " +
                                     (ended == 1 ? "it" : "them") + " ended at " +
                                     (ended == 1 ? "its" : "their") + " last sample");
  }
  store_ = std::move(store);
  ingest_ = std::make_unique<JournalIngest>(*store_, options_, health_, log_);
  ApplyRetention();
  // What the page and /metrics show before the first pass: the last one's
  // speeds against those before it.
  Status read;
  const auto last = store_->RecentPasses(1, &read);
  if (!last.empty() && last.front().ended_ms) {
    health_.Check(*store_, last.front().id, last.front().summary, log);
  }
  size_bytes_.store(store_->SizeBytes(), std::memory_order_relaxed);
  return Status::Ok();
}

Status JournalWriter::Start(const JournalOptions& options, Logger& log,
                            std::unique_ptr<JournalWriter>* out) {
  std::unique_ptr<JournalWriter> writer(new JournalWriter(options, log));
  // A journal that is not there yet is made at the first pass, so a zazod
  // that never tracks writes nothing (a first run on the demo profile).
  struct stat st {};
  const bool exists = ::stat(options.path.c_str(), &st) == 0;
  if (exists) {
    if (Status s = writer->OpenStore(log); !s.ok()) return s;
  }
  writer->thread_ = std::thread([w = writer.get()] { w->Run(); });
  log.Line(Severity::kInfo, "journal: " + options.path +
                                (exists ? "" : ", made at the first pass") + " (passes kept " +
                                std::to_string(options.keep_days) + " days; error threshold " +
                                std::to_string(options.error_deg).substr(0, 4) + " deg)");
  *out = std::move(writer);
  return Status::Ok();
}

JournalWriter::JournalWriter(const JournalOptions& options, Logger& log)
    : options_(options), log_(log) {}

JournalWriter::~JournalWriter() {
  {
    std::lock_guard<std::mutex> hold(mu_);
    stop_ = true;
  }
  wake_.notify_one();
  if (thread_.joinable()) thread_.join();
}

bool JournalWriter::Push(const JournalRecord& r) {
  if (!Admits(r.kind, ring_.size(), ring_.capacity()) || !ring_.TryPush(r)) {
    if (r.kind == JournalRecord::Kind::kSample) dropped_.fetch_add(1, std::memory_order_relaxed);
    return false;
  }
  // A tick's sample wakes the journal thread at once, so its commit runs
  // right after the tick, a quarter second before the next one, instead
  // of at whatever moment its own timer falls, which may be just as a
  // tick is due on the same core. A wake that comes while the thread is
  // busy is caught at its next look (at worst after kCommitEvery).
  if (r.kind == JournalRecord::Kind::kSample &&
      !sample_waiting_.exchange(true, std::memory_order_acq_rel)) {
    wake_.notify_one();
  }
  return true;
}

void JournalWriter::Drain() {
  JournalRecord r;
  if (ring_.size() == 0) return;
  if (!store_) {
    // Nothing is recorded before the first pass begins; then the journal
    // is made.
    bool begins = false;
    while (!begins && ring_.TryPop(r)) begins = r.kind == JournalRecord::Kind::kPassStart;
    if (!begins) return;
    if (Status s = OpenStore(log_); !s.ok()) {
      if (!open_failure_logged_) {
        log_.Line(Severity::kError, "journal: cannot make " + options_.path + ": " + s.message() +
                                        "; passes are not recorded");
      }
      open_failure_logged_ = true;
      return;
    }
  } else {
    r.kind = JournalRecord::Kind::kSample;  // nothing popped yet
  }
  const bool first = r.kind == JournalRecord::Kind::kPassStart;
  if (Status s = store_->Begin(); !s.ok()) {
    log_.Line(Severity::kError, "journal: " + s.message());
    return;
  }
  if (first) ingest_->Apply(r);
  while (ring_.TryPop(r)) ingest_->Apply(r);
  if (Status s = store_->Commit(); !s.ok()) {
    log_.Line(Severity::kError, "journal: " + s.message());
    return;
  }
  transactions_.fetch_add(1, std::memory_order_relaxed);
  size_bytes_.store(store_->SizeBytes(), std::memory_order_relaxed);
}

void JournalWriter::ApplyRetention() {
  if (options_.keep_days <= 0 || !store_) return;
  Status s;
  const int deleted = store_->DeleteStartedBefore(WallMs() - options_.keep_days * kMsPerDay, &s);
  if (!s.ok()) {
    log_.Line(Severity::kError, "journal: " + s.message());
  } else if (deleted > 0) {
    log_.Line(Severity::kInfo, "journal: deleted " + std::to_string(deleted) + " pass" +
                                   (deleted == 1 ? "" : "es") + " older than " +
                                   std::to_string(options_.keep_days) + " days");
  }
}

void JournalWriter::Run() {
  NameThisThread(kJournalThreadName);
  // Signals are the driver thread's to read: a process-wide one must never
  // find this thread open to its default action.
  BlockAllSignalsInThisThread();
  auto next_retention = std::chrono::steady_clock::now() + kRetentionEvery;
  std::unique_lock<std::mutex> hold(mu_);
  for (;;) {
    wake_.wait_for(hold, kCommitEvery,
                   [this] { return stop_ || sample_waiting_.load(std::memory_order_acquire); });
    const bool stopping = stop_;
    hold.unlock();
    sample_waiting_.store(false, std::memory_order_release);
    Drain();
    if (std::chrono::steady_clock::now() >= next_retention) {
      ApplyRetention();
      next_retention += kRetentionEvery;
    }
    hold.lock();
    if (stopping) break;
  }
}

}  // namespace zazo::zazod
