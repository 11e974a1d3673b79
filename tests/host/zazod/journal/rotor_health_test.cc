/*
 * Tests the check that compares a motor's speed in a finished pass with the median of its speeds
 * in earlier passes. PassesAt fills a fresh store with made-up passes, the store gives back the
 * summary of the last one, and Check judges that against the others. Read then returns the verdict
 * for one motion, so it has to come after Check.
 */
#include "host/zazod/journal/rotor_health.h"

#include <gtest/gtest.h>

#include "support/temp_dir.h"

namespace zazo::zazod {
namespace {

using journal::JournalStore;
using journal::Motion;
using zazo::testing::TempDir;

// A store whose passes turned the azimuth right at the given speeds, oldest
// first; returns the ids.
std::vector<std::int64_t> PassesAt(JournalStore& store, const std::vector<double>& speeds) {
  std::vector<std::int64_t> ids;
  const double relays[journal::kMotions] = {};
  for (double speed : speeds) {
    Status s;
    const std::int64_t id = store.BeginPass(1000, "t", 5, &s);
    for (int i = 0; i <= 40; ++i) {
      journal::PassSample p;
      p.t_ms = i * 250;
      // The cast cuts to whole degrees, but the last sample still carries the speed: at 4.7 deg/s
      // sample 40 stands at 47 degrees after 10 s.
      p.az = static_cast<std::int16_t>(speed * i / 4);
      p.relays = journal::kRelayAzRight;
      store.AddSample(id, p);
    }
    store.EndPass(id, 11000, 10, "", relays, 0);
    ids.push_back(id);
  }
  return ids;
}

TEST(RotorHealth, MedianOfOddAndEvenCounts) {
  EXPECT_EQ(RotorHealth::Median({3, 1, 2}), 2);
  // An even count has no middle value, so the mean of the two middle ones, 2 and 3, is taken.
  EXPECT_EQ(RotorHealth::Median({4, 1, 3, 2}), 2.5);
  EXPECT_EQ(RotorHealth::Median({7}), 7);
}

TEST(RotorHealth, AMotorMoreThanAFifthBelowTheMedianIsSlowAndLoggedOnce) {
  struct Case {
    std::vector<double> speeds;  // the last one is judged
    bool compared;
    bool slow;
  };
  // A fifth below a median of 6 is 4.8 deg/s, which 4.7 misses and 5.0 clears. In the last row 4.5
  // is above the mean of the earlier speeds and is slow only against their median.
  const Case cases[] = {
      {{6, 6, 6, 4.7}, true, true},        // 22% below
      {{6, 6, 6, 5.0}, true, false},       // 17% below: within the margin
      {{6, 6, 4.0}, false, false},         // two earlier passes: no judgement yet
      {{1, 1, 6, 6, 6, 4.5}, true, true},  // the median (6), not the mean (4)
  };
  for (const Case& c : cases) {
    TempDir dir;
    std::unique_ptr<JournalStore> store;
    ASSERT_TRUE(
        JournalStore::Open(dir.File("j.sqlite"), JournalStore::Access::kWrite, &store).ok());
    const std::vector<std::int64_t> ids = PassesAt(*store, c.speeds);
    Status s;
    const auto row = store->Pass(ids.back(), &s);
    RotorHealth health;
    MemoryLogger log;
    health.Check(*store, ids.back(), row->summary, log);
    const RotorHealth::Reading r = health.Read(Motion::kAzRight);
    SCOPED_TRACE(c.speeds.back());
    EXPECT_TRUE(r.known);
    EXPECT_NEAR(r.speed_deg_s, c.speeds.back(), 0.05);
    EXPECT_EQ(r.compared, c.compared);
    EXPECT_EQ(r.slow, c.slow);
    EXPECT_EQ(log.lines.size(), c.slow ? 1u : 0u);
    if (c.slow) {
      EXPECT_NE(log.lines[0].find("azimuth turning right"), std::string::npos);
    }
    // The passes ran the azimuth relay alone, so elevation has no speed to report.
    EXPECT_FALSE(health.Read(Motion::kElUp).known);
  }
}

}  // namespace
}  // namespace zazo::zazod
