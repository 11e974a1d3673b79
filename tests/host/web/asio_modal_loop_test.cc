#include "host/web/asio_modal_loop.h"

#include <gtest/gtest.h>

#include <vector>

namespace zazo::web {
namespace {

// The nested loop of a modal dialog: a handler that runs the loop itself
// sees the handlers queued after it, and the loop ends when stopped.
TEST(AsioModalLoopTest, NestedRunOneServesOtherHandlers) {
  boost::asio::io_context io;
  AsioModalLoop loop(io);
  std::vector<std::string> order;
  bool done = false;
  boost::asio::post(io, [&] {
    order.push_back("dialog opens");
    while (!done) ASSERT_TRUE(loop.RunOne());
    order.push_back("dialog closed");
  });
  boost::asio::post(io, [&] { order.push_back("a client served"); });
  boost::asio::post(io, [&] {
    order.push_back("OK pressed");
    done = true;
  });
  io.run();
  EXPECT_EQ(order, (std::vector<std::string>{"dialog opens", "a client served", "OK pressed",
                                             "dialog closed"}));
}

TEST(AsioModalLoopTest, RunOneReportsAStoppedLoop) {
  boost::asio::io_context io;
  AsioModalLoop loop(io);
  bool ran = false;
  boost::asio::post(io, [&] { ran = true; });
  io.stop();
  EXPECT_FALSE(loop.RunOne());
  EXPECT_FALSE(ran);
}

TEST(AsioModalLoopTest, TimersRepeatUntilCancelled) {
  boost::asio::io_context io;
  AsioModalLoop loop(io);
  int fired = 0;
  std::uint32_t timer = 0;
  timer = loop.StartTimer(1, [&] {
    if (++fired == 3) loop.CancelTimer(timer);
  });
  EXPECT_NE(timer, 0u);
  // A second timer that is cancelled before it is due never fires.
  bool other = false;
  loop.CancelTimer(loop.StartTimer(1, [&] { other = true; }));
  loop.CancelTimer(12345);  // unknown: ignored
  // Runs until nothing is left: the cancelled timers leave no work behind.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (std::chrono::steady_clock::now() < deadline && io.run_one() > 0) {
  }
  EXPECT_EQ(fired, 3);
  EXPECT_FALSE(other);
  EXPECT_TRUE(io.stopped());  // out of work once both timers are gone
}

}  // namespace
}  // namespace zazo::web
