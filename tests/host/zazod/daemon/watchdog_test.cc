#include "host/zazod/daemon/watchdog.h"

#include <gtest/gtest.h>

namespace zazo::zazod {
namespace {

// The rounds are run by hand, as the timer would run them, and the loops
// are run (or not) in between: no time passes.
class WatchdogTest : public ::testing::Test {
 protected:
  boost::asio::io_context driver_io_;
  NetworkLoops network_{2};
  int alive_ = 0;
  Watchdog watchdog_{driver_io_, network_, [this] { ++alive_; }};

  void RunDriverLoop() {
    driver_io_.restart();
    driver_io_.poll();
  }
};

TEST_F(WatchdogTest, AliveOnlyWhileEveryLoopAnswers) {
  watchdog_.Round();  // nothing asked yet: alive
  EXPECT_EQ(alive_, 1);
  RunDriverLoop();
  network_.Poll();
  watchdog_.Round();
  EXPECT_EQ(alive_, 2);

  // A network loop that does not turn stops the pings, even with the
  // driver thread's loop turning.
  RunDriverLoop();
  watchdog_.Round();
  EXPECT_EQ(alive_, 2);
  // Once the loop turns again (answering the probe it missed and the one
  // asked since), the pings resume.
  network_.Poll();
  RunDriverLoop();
  watchdog_.Round();
  EXPECT_EQ(alive_, 3);
}

TEST_F(WatchdogTest, AHungDriverThreadStopsThePingsToo) {
  watchdog_.Round();
  network_.Poll();  // the network loops answer, the driver loop does not
  watchdog_.Round();
  EXPECT_EQ(alive_, 1);
}

TEST_F(WatchdogTest, NoIntervalNoTimer) {
  watchdog_.Start(std::chrono::microseconds(0));
  RunDriverLoop();
  EXPECT_EQ(alive_, 0);
}

}  // namespace
}  // namespace zazo::zazod
