#include "host/zazod/net/network_loops.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <future>
#include <optional>
#include <string>
#include <vector>

#include "host/linux/thread_name.h"
#include "support/allocation_counter.h"

namespace zazo::zazod {
namespace {

TEST(NetworkLoopsTest, EachLoopsThreadCarriesItsNumber) {
  NetworkLoops loops(3);
  loops.Start({});
  for (std::size_t i = 0; i < loops.size(); ++i) {
    std::promise<std::string> name;
    boost::asio::post(loops.loop(i), [&] { name.set_value(ThisThreadName()); });
    EXPECT_EQ(name.get_future().get(), "zazod-net-" + std::to_string(i));
  }
  loops.Stop();
}

// Opens `count` sockets on each loop at once, then closes them; the heap
// allocations this thread made meanwhile.
std::uint64_t AllocationsToOpen(NetworkLoops& loops, std::size_t count) {
  constexpr std::size_t kMost = 8;
  std::array<std::optional<boost::asio::ip::tcp::socket>, kMost> open;
  testing::AllocationCounter counter;
  for (std::size_t i = 0; i < loops.size(); ++i) {
    for (std::size_t k = 0; k < count && k < kMost; ++k) {
      open[k].emplace(loops.loop(i));
      boost::system::error_code ec;
      open[k]->open(boost::asio::ip::tcp::v4(), ec);
      EXPECT_FALSE(ec) << ec.message();
    }
    for (std::optional<boost::asio::ip::tcp::socket>& s : open) s.reset();
  }
  return counter.count();
}

TEST(NetworkLoopsTest, SocketsWithinTheRoomMadeAtStartTakeNoHeap) {
  // Without the room, each socket beyond the most open so far on a loop
  // takes a reactor state from the heap that is never given back.
  NetworkLoops bare(2);
  AllocationsToOpen(bare, 1);  // the loops' socket services themselves
  EXPECT_GT(AllocationsToOpen(bare, 6), 0u);

  NetworkLoops loops(2);
  EXPECT_GE(loops.ReserveSockets(12), 12u);
  EXPECT_EQ(AllocationsToOpen(loops, 6), 0u);
}

// Seats given back in any order, the last loop's among them, are taken
// again before any loop gets more than its share: the balancer looks at
// every loop, wherever its search starts.
TEST(NetworkLoopsTest, NewSeatsGoWhereSeatsWereFreedWhicheverLoopFreedThem) {
  const std::vector<std::vector<std::size_t>> freed_in_order = {
      {2}, {2, 2}, {0, 2}, {2, 1}, {1, 2, 0}, {2, 0, 1}, {1}, {0}};
  for (const std::vector<std::size_t>& freed : freed_in_order) {
    for (int turn = 0; turn < 3; ++turn) {
      SCOPED_TRACE("freed on loops " + ::testing::PrintToString(freed) + ", turn " +
                   std::to_string(turn));
      NetworkLoops loops(3);
      for (int i = 0; i < turn; ++i) loops.Assign();  // a seat taken and given back at once
      std::vector<NetworkLoops::Seat> seats;
      for (int i = 0; i < 6; ++i) seats.push_back(loops.Assign());
      for (std::size_t i = 0; i < loops.size(); ++i) ASSERT_EQ(loops.seated(i), 2u) << i;
      for (std::size_t loop : freed) {
        auto it = std::find_if(seats.begin(), seats.end(),
                               [&](const NetworkLoops::Seat& s) { return s && s.index() == loop; });
        ASSERT_NE(it, seats.end());
        seats.erase(it);
      }
      for (std::size_t i = 0; i < freed.size(); ++i) seats.push_back(loops.Assign());
      for (std::size_t i = 0; i < loops.size(); ++i) EXPECT_EQ(loops.seated(i), 2u) << i;
    }
  }
}

}  // namespace
}  // namespace zazo::zazod
