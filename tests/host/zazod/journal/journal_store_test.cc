/*
 * Exercises the pass journal on SQLite files in a temporary directory: passes are begun, filled
 * with samples, targets and events, ended, then read back and compared. BeginPass yields the id
 * that later calls need, and the fixture's Pass helper leaves its pass open, so a test decides
 * what closes it. The last two tests open stores of their own, to check how bad files are refused
 * and how SQLite's memory is reused.
 */
#include "host/journal/journal_store.h"

#include <gtest/gtest.h>

#include "host/journal/journal_export.h"
#include "host/journal/sqlite_memory.h"
#include "support/temp_dir.h"

namespace zazo::journal {
namespace {

using zazo::testing::TempDir;

// Members are destroyed in reverse order, so the store closes its database before dir_ goes. Keep
// dir_ declared first.
class JournalStoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(
        JournalStore::Open(dir_.File("journal.sqlite"), JournalStore::Access::kWrite, &store_)
            .ok());
  }
  // Uses EXPECT because the ASSERT macros return void and do not compile in a function with a
  // result. Each sample's t_ms counts from the start of the pass, not on the scale of started_ms.
  std::int64_t Pass(std::int64_t started_ms, const std::vector<PassSample>& samples) {
    Status s;
    const std::int64_t id = store_->BeginPass(started_ms, "rotctld 127.0.0.1:4000", 5.0, &s);
    EXPECT_TRUE(s.ok()) << s.message();
    for (const PassSample& p : samples) EXPECT_TRUE(store_->AddSample(id, p).ok());
    return id;
  }
  static PassSample Sample(std::int64_t t_ms, int az, int target_az) {
    PassSample p;
    p.t_ms = t_ms;
    p.has_target = true;
    p.target_az = static_cast<std::int16_t>(target_az);
    p.az = static_cast<std::int16_t>(az);
    p.relays = kRelayAzRight;
    return p;
  }

  TempDir dir_;
  std::unique_ptr<JournalStore> store_;
};

TEST_F(JournalStoreTest, AnEndedPassHoldsTheSummaryOfItsStoredSamples) {
  std::vector<PassSample> samples;
  for (int i = 0; i < 20; ++i) samples.push_back(Sample(i * 250, 100 + i, 100 + i + i % 3));
  const std::int64_t id = Pass(1000, samples);
  const double relays[kMotions] = {4.5, 0, 0, 0};
  ASSERT_TRUE(
      store_->EndPass(id, 6000, 5.0, "tracking ended: the tracking client left", relays, 3).ok());
  Status s;
  const std::optional<PassRow> row = store_->Pass(id, &s);
  ASSERT_TRUE(row) << s.message();
  // The expected figures are worked out from the samples in memory, with the duration given to
  // EndPass, so a value altered on its way through the database can show up as a difference.
  const PassSummary want = SummarizePass(samples, 5.0, 5.0);
  EXPECT_EQ(row->client, "rotctld 127.0.0.1:4000");
  EXPECT_EQ(row->ended_ms, 6000);
  EXPECT_EQ(row->dropped_samples, 3);
  EXPECT_EQ(row->relay_on_s[0], 4.5);
  EXPECT_EQ(row->summary.samples, 20);
  EXPECT_DOUBLE_EQ(*row->summary.error_mean_deg, *want.error_mean_deg);
  EXPECT_DOUBLE_EQ(*row->summary.error_p95_deg, *want.error_p95_deg);
  EXPECT_DOUBLE_EQ(*row->summary.error_max_deg, *want.error_max_deg);
  EXPECT_DOUBLE_EQ(row->summary.travel_az_deg, want.travel_az_deg);
  EXPECT_EQ(store_->Samples(id, &s).size(), 20u);
}

TEST_F(JournalStoreTest, PassesLeftOpenEndAtTheirLastSample) {
  const std::int64_t open =
      Pass(50000, {Sample(0, 10, 10), Sample(250, 11, 12), Sample(4750, 12, 12)});
  // With no sample to take a time from, this pass ends at its own start, 90000.
  const std::int64_t empty = Pass(90000, {});
  Status s;
  EXPECT_EQ(store_->EndUnfinished("zazod stopped during the pass", &s), 2);
  ASSERT_TRUE(s.ok()) << s.message();
  const std::optional<PassRow> row = store_->Pass(open, &s);
  EXPECT_EQ(row->ended_ms, 54750);
  EXPECT_DOUBLE_EQ(row->summary.duration_s, 4.75);
  EXPECT_EQ(row->end_reason, "zazod stopped during the pass");
  EXPECT_EQ(store_->Pass(empty, &s)->ended_ms, 90000);
  // Once ended they are not ended again.
  EXPECT_EQ(store_->EndUnfinished("again", &s), 0);
}

TEST_F(JournalStoreTest, RetentionDeletesOldPassesWithEverythingOfThem) {
  const std::int64_t old_pass = Pass(1000, {Sample(0, 1, 1)});
  ASSERT_TRUE(store_->AddTarget(old_pass, {0, 1, 1}).ok());
  ASSERT_TRUE(store_->AddEvent(old_pass, 0, "stall", "azimuth").ok());
  const std::int64_t new_pass = Pass(5000, {Sample(0, 1, 1)});
  Status s;
  // The cut-off is compared with the start of a pass: 1000 lies before 2000, 5000 after it. Both
  // passes have a sample at offset 0, so the survival of the new one shows that rows go by pass,
  // not by their own time.
  EXPECT_EQ(store_->DeleteStartedBefore(2000, &s), 1);
  EXPECT_FALSE(store_->Pass(old_pass, &s));
  EXPECT_TRUE(store_->Samples(old_pass, &s).empty());
  EXPECT_TRUE(store_->Targets(old_pass, &s).empty());
  EXPECT_TRUE(store_->Events(old_pass, &s).empty());
  EXPECT_TRUE(store_->Pass(new_pass, &s));
  EXPECT_EQ(store_->Samples(new_pass, &s).size(), 1u);
}

TEST_F(JournalStoreTest, RecentSpeedsAreOfEndedPassesBeforeTheGivenOneNewestFirst) {
  const double relays[kMotions] = {};
  std::vector<std::int64_t> ids;
  // Passes at 1, 2 and 4 deg/s turning right, and one that never turned.
  for (int speed : {1, 2, 0, 4}) {
    std::vector<PassSample> samples;
    for (int i = 0; i <= 12; ++i) {
      // Integer division gives whole degrees: at speed 1 the azimuth stays 0 for four samples,
      // then steps to 1, and reaches 3 at i = 12. That is 3 degrees in 3 s, so the speed over the
      // whole run is still exact.
      PassSample p = Sample(i * 250, speed * i / 4, 0);
      p.relays = speed > 0 ? kRelayAzRight : 0;
      samples.push_back(p);
    }
    const std::int64_t id = Pass(1000 + static_cast<int>(ids.size()), samples);
    ASSERT_TRUE(store_->EndPass(id, 9000, 3, "", relays, 0).ok());
    ids.push_back(id);
  }
  Pass(9999, {});  // still running: not counted
  Status s;
  // The third argument is an exclusive upper bound on the pass id, and 1000 lies above the ids
  // used here. The pass that never turned yields no entry, so three remain. With ids[3] as the
  // bound, the 4 deg/s pass drops out too.
  const std::vector<double> all = store_->RecentSpeeds(Motion::kAzRight, 10, 1000, &s);
  ASSERT_EQ(all.size(), 3u);
  EXPECT_NEAR(all[0], 4, 0.01);
  EXPECT_NEAR(all[1], 2, 0.01);
  EXPECT_NEAR(all[2], 1, 0.01);
  EXPECT_EQ(store_->RecentSpeeds(Motion::kAzRight, 10, ids[3], &s).size(), 2u);
  EXPECT_EQ(store_->RecentSpeeds(Motion::kAzRight, 1, 1000, &s).size(), 1u);
}

TEST_F(JournalStoreTest, ExportsAPassAsCsvAndJsonAndRefusesAMissingOne) {
  PassSample no_target;
  no_target.t_ms = 0;
  no_target.az = 7;
  const std::int64_t id = Pass(1000, {no_target, Sample(250, 90, 92)});
  std::string csv;
  ASSERT_TRUE(PassCsv(*store_, id, &csv).ok());
  // A missing target leaves its fields and the error empty, while a real zero is written as 0. The
  // second row's error is 92 - 90 = 2 degrees.
  EXPECT_EQ(csv,
            "t_s,target_az,target_el,az,el,error_deg,relays,status\n"
            "0.000,,,7,0,,0,0\n"
            "0.250,92,0,90,0,2.0000,1,0\n");
  std::string json;
  ASSERT_TRUE(PassJson(*store_, id, &json).ok());
  EXPECT_NE(json.find("\"samples\":[[0,null,null,7,0,null,0,0],[250,92,0,90,0,2.0"),
            std::string::npos)
      << json;
  EXPECT_NE(json.find("\"ended_ms\":null"), std::string::npos);
  EXPECT_EQ(PassCsv(*store_, id + 1, &csv).code(), StatusCode::kNotFound);
}

TEST(JournalStoreOpen, ReadingRefusesAFileThatIsNoJournalAndAMissingOne) {
  TempDir dir;
  dir.Write("other.sqlite", "not a database at all, just text that is long enough to matter");
  std::unique_ptr<JournalStore> store;
  EXPECT_FALSE(
      JournalStore::Open(dir.File("other.sqlite"), JournalStore::Access::kRead, &store).ok());
  EXPECT_FALSE(
      JournalStore::Open(dir.File("missing.sqlite"), JournalStore::Access::kRead, &store).ok());
  // Write access creates a missing journal, as the fixture relies on, but an existing file of
  // another kind is refused.
  EXPECT_FALSE(
      JournalStore::Open(dir.File("other.sqlite"), JournalStore::Access::kWrite, &store).ok());
}

}  // namespace
}  // namespace zazo::journal

namespace zazo::journal {
namespace {

TEST(SqliteArena, ServesTheJournalsMemoryAndReusesFreedBlocks) {
  TempDir dir;
  std::unique_ptr<JournalStore> store;
  ASSERT_TRUE(JournalStore::Open(dir.File("j.sqlite"), JournalStore::Access::kWrite, &store).ok());
  ASSERT_TRUE(ReadSqliteArena().active);
  Status s;
  const auto write_pass = [&] {
    const std::int64_t id = store->BeginPass(1, "t", 5, &s);
    // Outside a transaction SQLite would commit each of the 200 inserts on its own.
    ASSERT_TRUE(store->Begin().ok());
    for (int i = 0; i < 200; ++i) {
      PassSample p;
      p.t_ms = i;
      ASSERT_TRUE(store->AddSample(id, p).ok());
    }
    ASSERT_TRUE(store->Commit().ok());
  };
  for (int i = 0; i < 3; ++i) write_pass();  // warm: the page cache and statements in place
  // ReadSqliteArena takes no store, so the test compares two readings instead of expecting fixed
  // figures.
  const SqliteArenaFigures before = ReadSqliteArena();
  for (int i = 0; i < 3; ++i) write_pass();
  const SqliteArenaFigures after = ReadSqliteArena();
  EXPECT_EQ(after.from_heap, before.from_heap);
  // The same kinds of rows again take freed blocks, not new ones.
  EXPECT_EQ(after.carved, before.carved);
}

}  // namespace
}  // namespace zazo::journal
