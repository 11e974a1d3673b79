#include "host/zazod/daemon/tick_statistics.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace zazo::zazod {
namespace {

class ManualClock : public Clock {
 public:
  std::int64_t NowMicros() const override { return now_us; }
  std::int64_t now_us = 0;
};

// Keeps what it was given; the test calls the timers back by hand.
class RecordingTimers : public TimerService {
 public:
  struct Timer {
    std::uint16_t id;
    std::uint16_t delay_ms;
    TimerCallback* callback;
    std::uint32_t user;
    TimerKind kind;
  };
  std::uint16_t TimeBeginPeriod(std::uint16_t) override { return ++begins, 0; }
  std::uint16_t TimeEndPeriod(std::uint16_t) override { return ++ends, 0; }
  std::uint16_t TimeSetEvent(std::uint16_t delay_ms, std::uint16_t, TimerCallback* callback,
                             std::uint32_t user, TimerKind kind) override {
    if (refuse) return 0;
    timers.push_back({next_id, delay_ms, callback, user, kind});
    return next_id++;
  }
  void TimeKillEvent(std::uint16_t id) override { killed.push_back(id); }
  void Fire(std::size_t i) {
    const Timer& t = timers.at(i);
    t.callback->OnTimer(t.id, 0, t.user, 0, 0);
  }
  std::vector<Timer> timers;
  std::vector<std::uint16_t> killed;
  std::uint16_t next_id = 7;
  bool refuse = false;
  int begins = 0;
  int ends = 0;
};

struct Call {
  std::uint16_t id;
  std::uint32_t user;
};
class RecordingCallback : public TimerCallback {
 public:
  void OnTimer(std::uint16_t id, std::uint16_t, std::uint32_t user, std::uint32_t,
               std::uint32_t) override {
    calls.push_back({id, user});
  }
  std::vector<Call> calls;
};

class TickStatisticsTest : public ::testing::Test {
 protected:
  // Starts a 250 ms periodic timer at `clock.now_us`; its index in inner.
  std::size_t StartTick() {
    const std::uint16_t id = stats.TimeSetEvent(250, 1, &driver, 42, TimerKind::kPeriodic);
    EXPECT_NE(id, 0);
    return inner.timers.size() - 1;
  }
  ManualClock clock;
  RecordingTimers inner;
  RecordingCallback driver;
  TickStatistics stats{inner, clock};
};

TEST_F(TickStatisticsTest, CallbacksReachTheDriverWithTheInnerIdAndUser) {
  const std::size_t t = StartTick();
  EXPECT_NE(inner.timers[t].callback, &driver);  // watched through a slot
  for (int k = 1; k <= 3; ++k) {
    clock.now_us = k * 250'000;
    inner.Fire(t);
  }
  ASSERT_EQ(driver.calls.size(), 3u);
  for (const Call& c : driver.calls) {
    EXPECT_EQ(c.id, inner.timers[t].id);
    EXPECT_EQ(c.user, 42u);
  }
  const TickStatistics::Summary s = stats.Read();
  EXPECT_EQ(s.ticks, 3);
  EXPECT_EQ(s.missed, 0);
  EXPECT_EQ(s.worst_us, 0);
}

TEST(TickStatisticsScheduleTest, LatenessIsMeasuredOnTheIdealScheduleAndSkippedPeriodsAreMissed) {
  struct Case {
    std::vector<std::int64_t> fire_at_us;  // callback times, the timer set at 0
    std::int64_t missed;
    std::int64_t worst_us;
  };
  const Case cases[] = {
      // A late callback does not shift the schedule of the next ones.
      {{250'000, 505'000, 750'000, 1'000'300}, 0, 5'000},
      // 620 ms late on the 500 ms slot: two periods skipped, a new phase
      // from 1120 ms; the next callback on that phase is on time.
      {{250'000, 1'120'000, 1'370'000}, 2, 620'000},
      // Early (the inner clock rounds) counts as on time.
      {{249'000, 500'000}, 0, 0},
  };
  for (const Case& c : cases) {
    ManualClock clock;
    RecordingTimers inner;
    RecordingCallback driver;
    TickStatistics stats(inner, clock);
    stats.TimeSetEvent(250, 1, &driver, 0, TimerKind::kPeriodic);
    for (std::int64_t at : c.fire_at_us) {
      clock.now_us = at;
      inner.Fire(0);
    }
    const TickStatistics::Summary s = stats.Read();
    EXPECT_EQ(s.ticks, static_cast<std::int64_t>(c.fire_at_us.size()));
    EXPECT_EQ(s.missed, c.missed);
    EXPECT_EQ(s.worst_us, c.worst_us);
    EXPECT_EQ(driver.calls.size(), c.fire_at_us.size());
  }
}

TEST_F(TickStatisticsTest, PercentilesComeFromTheHistogram) {
  const std::size_t t = StartTick();
  // 100 callbacks: 98 on time, one 3.25 ms late, one 40 ms late.
  for (int k = 1; k <= 100; ++k) {
    std::int64_t late = k == 50 ? 3'250 : k == 90 ? 40'000 : 0;
    clock.now_us = k * 250'000 + late;
    inner.Fire(t);
  }
  const TickStatistics::Summary s = stats.Read();
  EXPECT_FALSE(s.parts_known);  // no delivery times: the line says nothing of them
  EXPECT_EQ(s.ticks, 100);
  // Percentiles are the upper bounds of their 10 us buckets.
  EXPECT_EQ(s.p50_us, 10);
  EXPECT_EQ(s.p99_us, 3'260);
  EXPECT_EQ(s.worst_us, 40'000);
  EXPECT_EQ(TickStatistics::Describe(s),
            "ticks: 100 delivered, 0 missed; lateness p50 0.01 ms, p99 3.26 ms, worst 40.00 ms");
}

// The inner service says how it delivered each callback: a tick late
// because the timer thread woke late is told from one that waited for the
// gate.
TEST(TickStatisticsDeliveryTest, KeepsTheLatestWakeUpAndTheLongestWaitForTheGate) {
  class FakeDeliveries : public TimerDeliveryTimes {
   public:
    TimerDelivery running_delivery() const override { return now; }
    TimerDelivery now;
  };
  ManualClock clock;
  RecordingTimers inner;
  RecordingCallback driver;
  FakeDeliveries deliveries;
  TickStatistics stats(inner, clock, &deliveries);
  stats.TimeSetEvent(250, 1, &driver, 0, TimerKind::kPeriodic);
  const TimerDelivery each[] = {
      {250'000, 250'050, 250'060},  // on time
      {500'000, 503'000, 503'100},  // woke 3 ms late
      {750'000, 750'040, 752'040},  // waited 2 ms for the gate
      {1'000'000, 1'001'000, 1'001'500},
  };
  for (const TimerDelivery& d : each) {
    deliveries.now = d;
    clock.now_us = d.gated_us;
    inner.Fire(0);
  }
  const TickStatistics::Summary s = stats.Read();
  EXPECT_TRUE(s.parts_known);
  EXPECT_EQ(s.worst_us, 3'100);
  EXPECT_EQ(s.worst_wake_us, 3'000);
  EXPECT_EQ(s.worst_gate_wait_us, 2'000);
  EXPECT_EQ(TickStatistics::Describe(s),
            "ticks: 4 delivered, 0 missed; lateness p50 1.51 ms, p99 3.10 ms, worst 3.10 ms; "
            "woke up to 3.00 ms late, waited up to 2.00 ms for the gate");
}

TEST_F(TickStatisticsTest, OneShotsAndUnwatchedTimersPassStraightThrough) {
  stats.TimeSetEvent(2000, 1, &driver, 5, TimerKind::kOneShot);
  EXPECT_EQ(inner.timers.back().callback, &driver);
  // Fill every slot; the next periodic timer runs unwatched.
  for (int i = 0; i < TickStatistics::kSlots; ++i) StartTick();
  stats.TimeSetEvent(100, 1, &driver, 6, TimerKind::kPeriodic);
  EXPECT_EQ(inner.timers.back().callback, &driver);
  // Killing one frees its slot for the next.
  const std::uint16_t first_watched = inner.timers[1].id;
  stats.TimeKillEvent(first_watched);
  EXPECT_EQ(inner.killed, std::vector<std::uint16_t>{first_watched});
  StartTick();
  EXPECT_NE(inner.timers.back().callback, &driver);
  EXPECT_EQ(stats.TimeBeginPeriod(1), 0);
  EXPECT_EQ(stats.TimeEndPeriod(1), 0);
  EXPECT_EQ(inner.begins, 1);
  EXPECT_EQ(inner.ends, 1);
}

TEST_F(TickStatisticsTest, ARefusedTimerGivesZeroAndKeepsItsSlotFree) {
  inner.refuse = true;
  for (int i = 0; i < TickStatistics::kSlots + 1; ++i) {
    EXPECT_EQ(stats.TimeSetEvent(250, 1, &driver, 0, TimerKind::kPeriodic), 0);
  }
  inner.refuse = false;
  for (int i = 0; i < TickStatistics::kSlots; ++i) StartTick();
  for (const RecordingTimers::Timer& t : inner.timers) EXPECT_NE(t.callback, &driver);
}

TEST_F(TickStatisticsTest, TellsWhetherTheLatestPeriodicTimerWasRefused) {
  struct Step {
    bool refuse;
    TimerKind kind;
    bool refused_after;
  } steps[] = {
      {false, TimerKind::kPeriodic, false},
      {true, TimerKind::kPeriodic, true},
      {true, TimerKind::kOneShot, true},
      {false, TimerKind::kOneShot, true},  // one-shots: no tick
      {false, TimerKind::kPeriodic, false},
  };
  EXPECT_FALSE(stats.tick_refused());
  for (const Step& step : steps) {
    inner.refuse = step.refuse;
    stats.TimeSetEvent(250, 1, &driver, 0, step.kind);
    EXPECT_EQ(stats.tick_refused(), step.refused_after);
  }
}

TEST_F(TickStatisticsTest, ATimerKilledAndSetAgainFromItsOwnCallbackIsWatchedAfresh) {
  // The rotor changes its tick period from inside the tick.
  class Retimer : public TimerCallback {
   public:
    void OnTimer(std::uint16_t id, std::uint16_t, std::uint32_t, std::uint32_t,
                 std::uint32_t) override {
      ++calls;
      if (calls == 1) {
        service->TimeKillEvent(id);
        service->TimeSetEvent(1000, 1, this, 0, TimerKind::kPeriodic);
      }
    }
    TimerService* service = nullptr;
    int calls = 0;
  } retimer;
  retimer.service = &stats;
  stats.TimeSetEvent(250, 1, &retimer, 0, TimerKind::kPeriodic);
  clock.now_us = 250'000;
  inner.Fire(0);
  ASSERT_EQ(inner.timers.size(), 2u);
  clock.now_us = 1'250'000;  // one period of the new timer after it was set
  inner.Fire(1);
  const TickStatistics::Summary s = stats.Read();
  EXPECT_EQ(retimer.calls, 2);
  EXPECT_EQ(s.ticks, 2);
  EXPECT_EQ(s.missed, 0);
  EXPECT_EQ(s.worst_us, 0);
}

}  // namespace
}  // namespace zazo::zazod
