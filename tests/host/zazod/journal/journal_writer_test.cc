/*
 * Follows records from the queue to the database: tests push them into a JournalWriter, destroy
 * it, then open the same file with a JournalStore and compare rows. The writer has to go first,
 * since reading while records are still queued could miss them. Other tests cover what starting a
 * writer does to an existing file: it ends passes left open, deletes old ones, and fails on a file
 * that is no journal.
 */
#include "host/zazod/journal/journal_writer.h"

#include <gtest/gtest.h>

#include <chrono>

#include "support/temp_dir.h"

namespace zazo::zazod {
namespace {

using journal::JournalStore;
using zazo::testing::TempDir;
using Kind = JournalRecord::Kind;

// Passes start now: the retention keeps them.
const std::int64_t kStartMs = std::chrono::duration_cast<std::chrono::milliseconds>(
                                  std::chrono::system_clock::now().time_since_epoch())
                                  .count();

// Both clocks advance together from separate origins: t_ms 250 gives t_us 5,250,000 and wall_ms
// kStartMs + 250. Stored offsets count from the pass's start, so a writer that mixed up the two
// would fail the tests.
JournalRecord Record(Kind kind, std::int64_t t_ms, std::string_view text = {}) {
  JournalRecord r;
  r.kind = kind;
  r.t_us = 5'000'000 + t_ms * 1000;  // the steady clock does not start at 0
  r.wall_ms = kStartMs + t_ms;
  r.SetText(text);
  return r;
}

JournalRecord Sample(std::int64_t t_ms, int az, int target_az) {
  JournalRecord r = Record(Kind::kSample, t_ms);
  r.sample.has_target = true;
  r.sample.az = static_cast<std::int16_t>(az);
  r.sample.target_az = static_cast<std::int16_t>(target_az);
  return r;
}

TEST(JournalWriter, AdmitsSamplesOnlyWhileAQuarterOfTheQueueIsFreeAndTheRestWhileAnyIs) {
  // With a capacity of 100, samples are refused from 75 queued on, which keeps 25 places for the
  // records that shape a pass. Those may still take the last place, at 99 queued, but nothing fits
  // at 100. A lost sample costs one point, while a lost end leaves the pass open.
  struct Case {
    Kind kind;
    std::size_t queued;
    bool admitted;
  };
  const Case cases[] = {{Kind::kSample, 0, true},     {Kind::kSample, 74, true},
                        {Kind::kSample, 75, false},   {Kind::kPassEnd, 75, true},
                        {Kind::kPassStart, 99, true}, {Kind::kPassEnd, 100, false},
                        {Kind::kEvent, 99, true},     {Kind::kTarget, 100, false}};
  for (const Case& c : cases) {
    EXPECT_EQ(JournalWriter::Admits(c.kind, c.queued, 100), c.admitted)
        << static_cast<int>(c.kind) << " at " << c.queued;
  }
}

TEST(JournalWriter, WritesAPassItsTargetsSamplesAndEventsAndEndsItWithItsSummary) {
  TempDir dir;
  MemoryLogger log;
  JournalOptions options;
  options.path = dir.path() + "/new/dir/journal.sqlite";  // made as needed
  {
    std::unique_ptr<JournalWriter> writer;
    ASSERT_TRUE(JournalWriter::Start(options, log, &writer).ok());
    JournalRecord start = Record(Kind::kPassStart, 0, "rotctld 127.0.0.1:5000");
    // Relay time in a record is a running total. The start carries 10.0 and the end 12.5, so the
    // pass is credited with the difference, 2.5 s.
    start.relay_on_s[0] = 10.0;
    EXPECT_TRUE(writer->Push(start));
    JournalRecord target = Record(Kind::kTarget, 10);
    target.sample.target_az = 120;
    EXPECT_TRUE(writer->Push(target));
    for (int i = 1; i <= 8; ++i) EXPECT_TRUE(writer->Push(Sample(i * 250, 100 + 2 * i, 120)));
    // Pushed after the sample at 2000 ms though dated 600: the event keeps its own time, whatever
    // the order of arrival.
    JournalRecord event = Record(Kind::kEvent, 600, "azimuth stalled at 104 deg");
    event.SetLabel("stall");
    EXPECT_TRUE(writer->Push(event));
    JournalRecord end = Record(Kind::kPassEnd, 2500, "stopped by a client");
    end.relay_on_s[0] = 12.5;
    EXPECT_TRUE(writer->Push(end));
    // Samples between passes belong to none.
    EXPECT_TRUE(writer->Push(Sample(3000, 0, 0)));
  }  // the writer drains its queue before it stops
  std::unique_ptr<JournalStore> store;
  ASSERT_TRUE(JournalStore::Open(options.path, JournalStore::Access::kRead, &store).ok());
  Status s;
  const auto rows = store->RecentPasses(10, &s);
  ASSERT_EQ(rows.size(), 1u);
  const journal::PassRow& p = rows[0];
  EXPECT_EQ(p.client, "rotctld 127.0.0.1:5000");
  EXPECT_EQ(p.started_ms, kStartMs);
  EXPECT_EQ(p.ended_ms, kStartMs + 2500);
  EXPECT_EQ(p.end_reason, "stopped by a client");
  EXPECT_DOUBLE_EQ(p.summary.duration_s, 2.5);
  EXPECT_DOUBLE_EQ(p.relay_on_s[0], 2.5);  // the meter's count over the pass
  EXPECT_EQ(p.summary.samples, 8);
  EXPECT_NEAR(*p.summary.error_max_deg, 18, 1e-9);  // 120 - 102
  const auto samples = store->Samples(p.id, &s);
  ASSERT_EQ(samples.size(), 8u);
  EXPECT_EQ(samples.front().t_ms, 250);  // from the pass's start
  ASSERT_EQ(store->Targets(p.id, &s).size(), 1u);
  const auto events = store->Events(p.id, &s);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].kind, "stall");
  EXPECT_EQ(events[0].t_ms, 600);
}

TEST(JournalWriter, APassWhoseEndWasLostIsEndedByTheNextAndOneLeftOpenAtTheNextStart) {
  TempDir dir;
  MemoryLogger log;
  JournalOptions options;
  options.path = dir.File("journal.sqlite");
  {
    std::unique_ptr<JournalWriter> writer;
    ASSERT_TRUE(JournalWriter::Start(options, log, &writer).ok());
    writer->Push(Record(Kind::kPassStart, 0, "first"));
    writer->Push(Sample(250, 1, 1));
    writer->Push(Record(Kind::kPassStart, 1000, "second"));
    writer->Push(Sample(1250, 1, 1));
    // The second pass's last sample, 500 ms after its start at 1000. With no end recorded, this is
    // where the pass is taken to end.
    writer->Push(Sample(1500, 1, 1));
  }  // as if killed during the second pass: no end
  std::unique_ptr<JournalWriter> writer;
  // A new writer on the same file ends what the previous run left open. It is destroyed before the
  // file is read, so its work is done by then.
  ASSERT_TRUE(JournalWriter::Start(options, log, &writer).ok());
  writer.reset();
  std::unique_ptr<JournalStore> store;
  ASSERT_TRUE(JournalStore::Open(options.path, JournalStore::Access::kRead, &store).ok());
  Status s;
  const auto rows = store->RecentPasses(10, &s);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[1].client, "first");
  EXPECT_EQ(rows[1].end_reason, "a new pass began before this one's end was recorded");
  EXPECT_EQ(rows[0].client, "second");
  EXPECT_EQ(rows[0].end_reason, "zazod stopped during the pass");
  EXPECT_EQ(rows[0].ended_ms, rows[0].started_ms + 500);
  bool told = false;
  for (const std::string& line : log.Lines()) {
    // One pass and not two, because the first was already ended when the second began.
    told |= line.find("1 pass left open") != std::string::npos;
  }
  EXPECT_TRUE(told);
}

TEST(JournalWriter, RetentionDeletesPassesOlderThanTheDaysKept) {
  TempDir dir;
  MemoryLogger log;
  JournalOptions options;
  options.path = dir.File("journal.sqlite");
  options.keep_days = 10;
  {
    std::unique_ptr<JournalStore> store;
    ASSERT_TRUE(JournalStore::Open(options.path, JournalStore::Access::kWrite, &store).ok());
    Status s;
    const double relays[journal::kMotions] = {};
    // One day either side of the 10 kept, so the time the test takes cannot carry a pass across
    // the limit. Both passes end at kStartMs, so age has to be judged by the start: judged by the
    // end, neither would be old.
    for (int days : {11, 9}) {
      const std::int64_t id = store->BeginPass(kStartMs - days * 86'400'000LL, "t", 5, &s);
      store->EndPass(id, kStartMs, 1, "", relays, 0);
    }
  }
  std::unique_ptr<JournalWriter> writer;
  ASSERT_TRUE(JournalWriter::Start(options, log, &writer).ok());
  writer.reset();
  std::unique_ptr<JournalStore> store;
  ASSERT_TRUE(JournalStore::Open(options.path, JournalStore::Access::kRead, &store).ok());
  Status s;
  const auto rows = store->RecentPasses(10, &s);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].started_ms, kStartMs - 9 * 86'400'000LL);
}

TEST(JournalWriter, AJournalThatCannotBeOpenedIsAnErrorNamingIt) {
  TempDir dir;
  // A missing file would be created, but this one exists and has no SQLite header, so Start has to
  // fail.
  dir.Write("journal.sqlite", std::string(4096, 'x'));
  MemoryLogger log;
  JournalOptions options;
  options.path = dir.File("journal.sqlite");
  std::unique_ptr<JournalWriter> writer;
  const Status s = JournalWriter::Start(options, log, &writer);
  EXPECT_FALSE(s.ok());
  EXPECT_NE(s.message().find(options.path), std::string::npos) << s.message();
}

}  // namespace
}  // namespace zazo::zazod
