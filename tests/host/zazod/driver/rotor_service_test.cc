#include "host/zazod/driver/rotor_service.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>

#include "driver/driver.h"
#include "rotor/control_loop.h"
#include "rotor/rotor_message.h"
#include "support/fake_rotor_board.h"
#include "support/virtual_clock.h"
#include "zazo/zazo.h"

namespace zazo::zazod {
namespace {

// The rotor service over a real driver instance on virtual time.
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
