#include "host/zazod/net/network_loops.h"

#include <gtest/gtest.h>

#include <future>
#include <string>

#include "host/linux/thread_name.h"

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

}  // namespace
}  // namespace zazo::zazod
