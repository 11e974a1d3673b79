#include "host/zazod/net/network_loops.h"

#include <gtest/gtest.h>

#include <array>
#include <future>
#include <optional>
#include <string>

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

}  // namespace
}  // namespace zazo::zazod
