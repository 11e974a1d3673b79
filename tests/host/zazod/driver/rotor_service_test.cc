#include "host/zazod/driver/rotor_service.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "support/fake_driver_port.h"

namespace zazo::zazod {
namespace {

using testing::FakeDriverPort;
using Call = FakeDriverPort::Call;

constexpr std::uint16_t kRestartMark = 0xD15A;  // stands for the driver's disable and enable

class RotorServiceTest : public ::testing::Test {
 protected:
  RotorServiceTest() : rotor_(driver_, RotorConfig{}, log_) {}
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
// carries on without a new start.
TEST_F(RotorServiceTest, ARestartCarriesTheOperatorsIntentOver) {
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
      {"nothing", 0, {restart}, {}, "rotor: reload: no target to carry over"},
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
TEST_F(RotorServiceTest, AStopAfterARestartEndsTheCarriedTracking) {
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

}  // namespace
}  // namespace zazo::zazod
