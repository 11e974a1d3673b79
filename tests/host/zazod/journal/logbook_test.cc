/*
 * Drives a Logbook with snapshots on virtual time and looks for the results in the log lines, the
 * metrics and the journal file. During a pass, ticks give samples, while targets, frequencies and
 * stalls are recorded when a snapshot differs from the one before. Stopping can leave a park
 * pending, which a later tick brings about once the virtual clock has moved far enough, so even a
 * wait of 65 s takes no real time.
 */
#include "host/zazod/journal/logbook.h"

#include <gtest/gtest.h>

#include "board/control_latch.h"
#include "support/temp_dir.h"
#include "support/virtual_clock.h"
#include "zazo/zazo.h"

namespace zazo::zazod {
namespace {

using journal::JournalStore;
using zazo::testing::TempDir;
using zazo::testing::VirtualClock;

// Takes the place of the hardware beneath RelayMeter. Writes go nowhere, so what the tests learn
// of the relays comes from the meter's own account of the values written through it.
class NullPorts : public PortIo {
 public:
  std::uint8_t ReadPort(std::uint16_t) override { return 0; }
  void WritePort(std::uint16_t, std::uint8_t) override {}
};

// A logbook over a real journal in a temporary directory, on virtual time.
class LogbookTest : public ::testing::Test {
 protected:
  void SetUp() override {
    options_.path = dir_.File("journal.sqlite");
    ASSERT_TRUE(JournalWriter::Start(options_, log_, &journal_).ok());
    logbook_ = std::make_unique<Logbook>(
        Logbook::Parts{&clock_, &relays_, journal_.get(), &metrics_, &log_});
    // Drops lines logged while the writer started, so they cannot match a test's search.
    log_.lines.clear();
  }
  // One tick: 250 ms on, the rotor where given, then the snapshot.
  void Tick(int az, int el, std::uint16_t status = 0) {
    clock_.Elapse(250'000);
    snapshot_.rotor.azimuth = static_cast<std::int16_t>(az);
    snapshot_.rotor.elevation = static_cast<std::int16_t>(el);
    snapshot_.rotor.status = status;
    // true marks a regular tick, which gives a sample during a pass. Target passes false: the
    // change is noticed, but no sample is taken.
    logbook_->Published(snapshot_, true);
  }
  void Target(int az, int el) {
    snapshot_.rotor.has_target = true;
    snapshot_.rotor.target_azimuth = static_cast<std::int16_t>(az);
    snapshot_.rotor.target_elevation = static_cast<std::int16_t>(el);
    logbook_->Published(snapshot_, false);
  }
  // Call this last in a test: it destroys the writer while logbook_ still holds a plain pointer to
  // it, so nothing may be published afterwards. It also loads the newest pass, at index 0, into
  // samples_, events_ and targets_.
  std::vector<journal::PassRow> Passes() {
    journal_.reset();  // writes what is queued
    std::unique_ptr<JournalStore> store;
    EXPECT_TRUE(JournalStore::Open(options_.path, JournalStore::Access::kRead, &store).ok());
    Status s;
    auto rows = store->RecentPasses(10, &s);
    if (!rows.empty()) {
      samples_ = store->Samples(rows[0].id, &s);
      events_ = store->Events(rows[0].id, &s);
      targets_ = store->Targets(rows[0].id, &s);
    }
    return rows;
  }
  bool Logged(const std::string& text) const {
    for (const std::string& l : log_.lines) {
      if (l.find(text) != std::string::npos) return true;
    }
    return false;
  }

  TempDir dir_;
  MemoryLogger log_;
  VirtualClock clock_;
  NullPorts ports_;
  RelayMeter relays_{ports_, 0x3E0, clock_};
  StationMetrics metrics_;
  JournalOptions options_;
  std::unique_ptr<JournalWriter> journal_;
  // Declared after the clock, meter, metrics, log and journal it points to, so it is destroyed
  // before them.
  std::unique_ptr<Logbook> logbook_;
  DriverSnapshot snapshot_;
  std::vector<journal::PassSample> samples_;
  std::vector<journal::PassEvent> events_;
  std::vector<journal::PassTarget> targets_;
};

TEST_F(LogbookTest, APassHoldsItsTargetsTheSamplesOfEachTickAndTheFrequenciesSent) {
  Tick(100, 10);  // before the pass: not recorded
  logbook_->TrackingStarted("rotctld 127.0.0.1:6000");
  EXPECT_EQ(metrics_.owner.Read().client.view(), "rotctld 127.0.0.1:6000");
  relays_.WritePort(0x3E0, kLatchAzRight);
  Target(120, 10);
  Target(120, 10);  // the same target again is no new one
  for (int i = 1; i <= 8; ++i) Tick(100 + 2 * i, 10);
  snapshot_.radio.sent_rx_hz = 435000000;
  snapshot_.radio.sent_tx_hz = 145900000;
  // Both frequencies change in one snapshot, so a single event holds the two.
  logbook_->Published(snapshot_, false);
  Target(130, 12);
  Tick(118, 11);
  relays_.WritePort(0x3E0, 0);
  // After the reason come the park position, azimuth then elevation, and ParkTime in seconds.
  logbook_->TrackingStopped("tracking ended: the tracking client left", 270, 0, 30);
  Tick(118, 11);  // after the pass: not recorded
  EXPECT_EQ(metrics_.owner.Read().client.view(), "");
  EXPECT_EQ(metrics_.passes.value(), 1u);

  const auto rows = Passes();
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].client, "rotctld 127.0.0.1:6000");
  EXPECT_EQ(rows[0].end_reason, "tracking ended: the tracking client left");
  EXPECT_NEAR(rows[0].relay_on_s[0], 2.25, 1e-6);  // nine ticks of 250 ms
  ASSERT_EQ(samples_.size(), 9u);
  EXPECT_EQ(samples_[0].az, 102);
  EXPECT_EQ(samples_[0].target_az, 120);
  EXPECT_EQ(samples_[0].relays, journal::kRelayAzRight);
  EXPECT_EQ(samples_[8].target_az, 130);
  ASSERT_EQ(targets_.size(), 2u);
  ASSERT_EQ(events_.size(), 1u);
  EXPECT_EQ(events_[0].kind, "frequency");
  EXPECT_EQ(events_[0].detail, "rx 435000000 tx 145900000");
}

TEST_F(LogbookTest, EachStallAndItsClearingIsLoggedCountedAndJournaled) {
  logbook_->TrackingStarted("t");
  Target(200, 40);
  Tick(150, 20);
  Tick(151, 20, STALL_AZIM);
  Tick(151, 20, STALL_AZIM);  // still stalled: nothing new
  Tick(151, 21, STALL_AZIM | STALL_ELEV);
  // Both bits clear in one tick and give an event each, which makes four with the two stalls. The
  // summary counts the stalls but not the clearings.
  Tick(151, 21, 0);
  logbook_->TrackingStopped("stopped", 270, 0, -1);
  EXPECT_EQ(metrics_.stalls[0].value(), 1u);
  EXPECT_EQ(metrics_.stalls[1].value(), 1u);
  EXPECT_TRUE(Logged("rotor: azimuth stalled at 151 deg short of its target 200"));
  EXPECT_TRUE(Logged("rotor: elevation stalled at 21 deg short of its target 40"));
  EXPECT_TRUE(Logged("rotor: azimuth stall cleared at 151 deg"));
  EXPECT_TRUE(Logged("rotor: elevation stall cleared at 21 deg"));
  const auto rows = Passes();
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].summary.stalls, 2);
  ASSERT_EQ(events_.size(), 4u);
  EXPECT_EQ(events_[0].kind, "stall");
  EXPECT_EQ(events_[3].kind, "stall cleared");
}

TEST_F(LogbookTest, TheParkAfterTrackingIsLoggedWhenParkTimeHasPassedUnlessTrackingResumed) {
  logbook_->TrackingStarted("t");
  snapshot_.rotor.tracking = true;
  logbook_->TrackingStopped("stopped by a client", 270, 5, 2);
  snapshot_.rotor.tracking = false;
  // Seven ticks fall short of the 2 s. The eighth reaches exactly 2 s, and the park is due then,
  // not a tick later.
  for (int i = 0; i < 7; ++i) Tick(0, 0);  // 1.75 s
  EXPECT_FALSE(Logged("rotor: parking"));
  Tick(0, 0);
  EXPECT_TRUE(
      Logged("rotor: parking at 270/5: ParkTime 2 s after tracking ended (stopped by a client)"));
  EXPECT_EQ(metrics_.parks.value(), 1u);
  // Tracking that starts again within ParkTime: no park.
  log_.lines.clear();
  logbook_->TrackingStopped("the tracking client left", 270, 5, 2);
  logbook_->TrackingStarted("again");
  for (int i = 0; i < 12; ++i) Tick(0, 0);
  EXPECT_FALSE(Logged("rotor: parking"));
  // A reload's end: no park follows.
  logbook_->TrackingStopped("tracking ended for the reload", 0, 0, -1);
  for (int i = 0; i < 12; ++i) Tick(0, 0);
  EXPECT_FALSE(Logged("rotor: parking"));
  // A park that is asked for is logged at once, without a tick. The total is then 2, because the
  // cancelled park was not counted.
  logbook_->Parking("asked by rotctld 127.0.0.1:7", 270, 5);
  EXPECT_TRUE(Logged("rotor: parking at 270/5: asked by rotctld 127.0.0.1:7"));
  EXPECT_EQ(metrics_.parks.value(), 2u);
}

// The park comes when the driver makes it: a ParkTime above 65 s runs as
// 65 s, 0 parks at the next tick, and a second stop while a park is
// pending leaves that park's time.
TEST_F(LogbookTest, TheParkIsLoggedWhenTheDriverMakesIt) {
  // quiet_ticks is one less than the ticks until the park: 65 s at 0.25 s each is 260, so 259 stay
  // quiet, and 4 s is 16, so 15 do. For ParkTime 0 the loop does not run and the first tick parks.
  struct Case {
    const char* name;
    std::int16_t park_time;
    int second_stop_after_ticks;  // -1: none
    int quiet_ticks;              // ticks with no park logged
    const char* line;
  } cases[] = {
      {"ParkTime 100 runs as 65 s", 100, -1, 259,
       "rotor: parking at 270/5: ParkTime 65 s after tracking ended (stopped)"},
      {"ParkTime 0 parks at once", 0, -1, 0,
       "rotor: parking at 270/5: ParkTime 0 s after tracking ended (stopped)"},
      {"a second stop keeps the pending park", 4, 8, 15,
       "rotor: parking at 270/5: ParkTime 4 s after tracking ended (stopped)"},
  };
  // The cases share one logbook. Each ends with its park made, so none is pending when the next
  // begins.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    log_.lines.clear();
    logbook_->TrackingStarted("t");
    logbook_->TrackingStopped("stopped", 270, 5, c.park_time);
    for (int i = 0; i < c.quiet_ticks; ++i) {
      // This comes 2 s into the wait. Had it restarted the 4 s, the park would fall on tick 24
      // instead of 16.
      if (i == c.second_stop_after_ticks) logbook_->TrackingStopped("stopped again", 270, 5, 4);
      Tick(0, 0);
    }
    EXPECT_FALSE(Logged("rotor: parking"));
    Tick(0, 0);
    EXPECT_TRUE(Logged(c.line));
  }
}

TEST_F(LogbookTest, WithoutAJournalItStillLogsAndCounts) {
  Logbook bare(Logbook::Parts{&clock_, nullptr, nullptr, &metrics_, &log_});
  bare.TrackingStarted("t");
  DriverSnapshot s;
  // A first snapshot with a clear status, so that the stall in the next one is a change.
  bare.Published(s, true);
  s.rotor.status = STALL_ELEV;
  bare.Published(s, true);
  bare.TrackingStopped("stopped", 270, 0, 30);
  EXPECT_EQ(metrics_.stalls[1].value(), 1u);
  EXPECT_TRUE(Logged("rotor: elevation stalled at 0 deg"));
}

}  // namespace
}  // namespace zazo::zazod
