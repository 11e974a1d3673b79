#include "host/zazod/driver/rotor_service.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "driver/driver.h"
#include "rotor/control_loop.h"
#include "rotor/rotor_message.h"
#include "support/fake_driver_port.h"
#include "support/fake_rotor_board.h"
#include "support/virtual_clock.h"
#include "zazo/zazo.h"

namespace zazo::zazod {
namespace {

using testing::FakeDriverPort;
using Call = FakeDriverPort::Call;

constexpr std::uint16_t kRestartMark = 0xD15A;  // stands for the driver's disable and enable

class RotorRestartTest : public ::testing::Test {
 protected:
  RotorRestartTest() : rotor_(driver_, RotorConfig{}, log_) {}
  std::vector<Call> Calls() { return std::exchange(driver_.calls, {}); }
  bool Logged(const std::string& text) const {
    return std::any_of(log_.lines.begin(), log_.lines.end(),
                       [&](const std::string& l) { return l.find(text) != std::string::npos; });
  }
  // A reload or the setup's restart, as zazod runs it.
  void RestartDriver() {
    rotor_.Suspend();
    driver_.calls.push_back(FakeDriverPort::Rotor(kRestartMark));
    rotor_.Resume("reload");
  }

  FakeDriverPort driver_;
  MemoryLogger log_;
  RotorService rotor_;
};

struct CarryCase {
  const char* name;
  int targets;                       // sent by one session before the restart, the last 120/40
  std::vector<Call> before_restart;  // to the old driver
  std::vector<Call> after_restart;   // to the new one
  const char* logged;
};

// A reload keeps the operator's intent: a one-shot target is set again, a
// tracker's tracking and last target too, and the tracker's next target
// carries on without a new start; a park still to come after tracking
// ended comes ParkTime after the reload.
TEST_F(RotorRestartTest, ARestartCarriesTheOperatorsIntentOver) {
  const Call restart = FakeDriverPort::Rotor(kRestartMark);
  const CarryCase cases[] = {
      {"one-shot",
       1,
       {restart},
       {FakeDriverPort::Rotor(ROTOR_SET_TARGET, 120, 40)},
       "rotor: reload: carried over the one-shot target 120/40"},
      {"tracker",
       3,
       {FakeDriverPort::Rotor(ROTOR_STOP_TRACKING), restart},
       {FakeDriverPort::Rotor(ROTOR_START_TRACKING),
        FakeDriverPort::Rotor(ROTOR_SET_TARGET, 120, 40)},
       "rotor: reload: carried over tracking (1 tracker) and the tracker's target 120/40"},
      {"a pending park (the stop before each case)",
       0,
       {restart},
       {FakeDriverPort::Rotor(ROTOR_STOP_TRACKING)},
       "rotor: reload: carried over the pending park, now in 30 s"},
  };
  SessionId session = 1;
  for (const CarryCase& c : cases) {
    SCOPED_TRACE(c.name);
    rotor_.Stop(99);  // a clean start for each case
    ++session;
    for (int i = c.targets - 1; i >= 0; --i) rotor_.SetTarget(session, 120.0 - i, 40.0 - i);
    Calls();
    log_.lines.clear();
    RestartDriver();
    std::vector<Call> calls = Calls();
    const auto mark = std::find(calls.begin(), calls.end(), restart);
    ASSERT_NE(mark, calls.end());
    EXPECT_EQ(std::vector<Call>(calls.begin(), mark + 1), c.before_restart);
    EXPECT_EQ(std::vector<Call>(mark + 1, calls.end()), c.after_restart);
    EXPECT_TRUE(Logged(c.logged));
    if (c.targets > 1) {
      rotor_.SetTarget(session, 125.0, 41.0);
      EXPECT_EQ(Calls(), (std::vector<Call>{FakeDriverPort::Rotor(ROTOR_SET_TARGET, 125, 41)}));
      EXPECT_TRUE(rotor_.tracking());
      // The tracker's departure still ends tracking.
      rotor_.EndSession(session);
      EXPECT_FALSE(rotor_.tracking());
      EXPECT_EQ(Calls(), (std::vector<Call>{FakeDriverPort::Rotor(ROTOR_STOP_TRACKING)}));
    }
  }
}

// A stop after the restart forgets what was carried over, as any stop does.
TEST_F(RotorRestartTest, AStopAfterARestartEndsTheCarriedTracking) {
  rotor_.SetTarget(1, 90.0, 45.0);
  rotor_.SetTarget(1, 91.0, 46.0);
  RestartDriver();
  Calls();
  rotor_.Stop(2);
  EXPECT_FALSE(rotor_.tracking());
  rotor_.SetTarget(1, 92.0, 47.0);  // a one-shot again
  EXPECT_EQ(Calls(), (std::vector<Call>{FakeDriverPort::Rotor(ROTOR_STOP_TRACKING),
                                        FakeDriverPort::Rotor(ROTOR_SET_TARGET, 92, 47)}));
}

// The rotor service over a real driver instance on virtual time.
// The log names the client that started tracking, also where control is
// shared and nobody owns the rotor.
TEST(RotorServiceTest, TrackingStartedNamesTheClient) {
  for (const bool shared : {false, true}) {
    SCOPED_TRACE(shared ? "shared control" : "one owner");
    FakeDriverPort driver;
    MemoryLogger log;
    RotorService rotor(driver, RotorConfig{}, log);
    rotor.set_shared_control(shared);
    rotor.NameSession(7, "rotctld 127.0.0.1:40312");
    rotor.SetTarget(7, 100.0, 10.0);
    rotor.SetTarget(7, 101.0, 11.0);
    ASSERT_TRUE(rotor.tracking());
    EXPECT_EQ(std::count(log.lines.begin(), log.lines.end(),
                         "rotor: tracking started for rotctld 127.0.0.1:40312"),
              1);
  }
}

class DriverInstancePort : public DriverPort {
 public:
  explicit DriverInstancePort(Driver& d) : d_(d) {}
  std::uint16_t RotorMessage(std::uint16_t message, std::intptr_t p1, std::intptr_t p2) override {
    return zazo::RotorMessage(d_, 0, message, p1, p2);
  }
  std::int16_t RadioMessage(std::uint16_t, std::intptr_t, std::intptr_t, std::uint16_t) override {
    return 0;
  }
  std::int32_t DriverProc(std::uint16_t, std::intptr_t, std::intptr_t) override { return 0; }

 private:
  Driver& d_;
};

using testing::FakeRotorBoard;
using testing::VirtualClock;

bool Logged(const MemoryLogger& log, const std::string& prefix) {
  return std::any_of(log.lines.begin(), log.lines.end(),
                     [&](const std::string& line) { return line.rfind(prefix, 0) == 0; });
}

// A target sent after tracking ended stays the target; the park comes only
// when nothing was sent after the stop, and is logged with why tracking
// ended.
TEST(RotorServiceTest, ATargetAfterTrackingEndsIsNotUndoneByThePark) {
  struct Case {
    const char* name;
    std::function<void(RotorService&)> end;  // how tracking ends
    bool goto_after;
    RotorPosition target_at_40s;
    const char* park_line;  // nullptr: no park logged
  } cases[] = {
      {"stop, then goto", [](RotorService& r) { r.Stop(3); }, true, {330, 30}, nullptr},
      {"tracker left, then goto",
       [](RotorService& r) { r.EndSession(1); },
       true,
       {330, 30},
       nullptr},
      {"stop, nothing after",
       [](RotorService& r) { r.Stop(3); },
       false,
       {270, 0},
       "rotor: parking at 270/0: ParkTime 30 s after tracking ended (stopped by a client)"},
      {"tracker left, nothing after",
       [](RotorService& r) { r.EndSession(1); },
       false,
       {270, 0},
       "rotor: parking at 270/0: ParkTime 30 s after tracking ended (tracking ended: the "
       "tracking client left)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    VirtualClock clock;
    FakeRotorBoard board(&clock);
    Driver d(Platform{&board, &clock, &clock, nullptr, nullptr, nullptr});
    EnableRotor(d);
    DriverInstancePort port(d);
    MemoryLogger log;
    RotorService rotor(port, RotorConfig{}, log);
    rotor.set_clock(&clock);
    rotor.SetTarget(1, 100.0, 10.0);
    rotor.SetTarget(1, 101.0, 11.0);  // a tracker
    ASSERT_TRUE(rotor.tracking());
    clock.Advance(1000);
    c.end(rotor);
    clock.Advance(5000);
    if (c.goto_after) rotor.SetTarget(2, 330.0, 30.0);
    for (int s = 0; s < 35; ++s) {
      clock.Advance(1000);
      rotor.GetPosition();  // as the snapshot after each tick
    }
    EXPECT_EQ(d.rotor.target, c.target_at_40s);
    EXPECT_EQ(Logged(log, "rotor: parking at 270/0:"), c.park_line != nullptr);
    if (c.park_line != nullptr) {
      EXPECT_EQ(std::count(log.lines.begin(), log.lines.end(), c.park_line), 1);
    }
    DisableRotor(d);
  }
}

}  // namespace
}  // namespace zazo::zazod
