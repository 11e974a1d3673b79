// zazod's driver lane with its io_context run on the test thread, so that
// every step is the test's own: what PublishSoon queues runs when the test
// polls the context.
#include "host/zazod/driver/threaded_driver_lane.h"

#include <gtest/gtest.h>

namespace zazo::zazod {
namespace {

// Counts the publications that follow a tick; the first one asks for
// another while it is being told of (a tick that comes during a
// publication), as the timer thread may at any moment.
struct TickPublications {
  ThreadedDriverLane* lane = nullptr;
  int after_tick = 0;
  bool ask_again_once = false;
  void Seen(bool tick) {
    if (!tick) return;
    ++after_tick;
    if (std::exchange(ask_again_once, false)) lane->PublishSoon();
  }
};

TEST(ThreadedDriverLane, RequestsWhilePendingShareOnePublication) {
  boost::asio::io_context driver_io;
  ThreadedDriverLane lane(driver_io, {});
  TickPublications seen{&lane};
  lane.publisher().set_observer(
      [&seen](const DriverSnapshot&, bool after_tick) { seen.Seen(after_tick); });
  for (int i = 0; i < 5; ++i) lane.PublishSoon();
  driver_io.poll();
  EXPECT_EQ(seen.after_tick, 1);
  EXPECT_EQ(lane.lock().version(), 2u);  // the constructor's empty snapshot, then this one
  lane.PublishSoon();
  driver_io.restart();  // the context stopped when it ran out of work
  driver_io.poll();
  EXPECT_EQ(seen.after_tick, 2);
}

// A tick during a publication may have moved the rotor after the position
// was read: its request is not absorbed by the publication under way, but
// gets one of its own.
TEST(ThreadedDriverLane, ATickDuringAPublicationGetsAnotherOne) {
  boost::asio::io_context driver_io;
  ThreadedDriverLane lane(driver_io, {});
  TickPublications seen{&lane};
  seen.ask_again_once = true;
  lane.publisher().set_observer(
      [&seen](const DriverSnapshot&, bool after_tick) { seen.Seen(after_tick); });
  lane.PublishSoon();
  driver_io.poll();
  EXPECT_EQ(seen.after_tick, 2);
  // And nothing more is left pending: the next request publishes again.
  lane.PublishSoon();
  driver_io.restart();
  driver_io.poll();
  EXPECT_EQ(seen.after_tick, 3);
}

}  // namespace
}  // namespace zazo::zazod
