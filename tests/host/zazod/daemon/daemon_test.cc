#include "host/zazod/daemon/daemon.h"

#include <gtest/gtest.h>
#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "host/linux/thread_name.h"
#include "host/zazod/daemon/loopback_daemon.h"
#include "host/zazod/net/boost_asio.h"
#include "support/temp_dir.h"

namespace zazo::zazod {
namespace {

namespace asio = boost::asio;
using asio::ip::tcp;

TEST(DaemonTest, ServesBothProtocolsAndClosesTheDriverOnStop) {
  testing::TempDir dir;
  MemoryLogger log;
  {
    std::unique_ptr<Daemon> daemon;
    ASSERT_TRUE(Daemon::Start(LoopbackOptions(dir.path()), log, &daemon).ok());
    ASSERT_NE(daemon->rotctld_port(), 0);
    ASSERT_NE(daemon->rigctld_port(), 0);
    ASSERT_NE(daemon->http_port(), 0);
    std::thread loop([&] { daemon->Run(); });

    asio::io_context io;
    tcp::socket rot(io), rig(io);
    rot.connect({asio::ip::make_address("127.0.0.1"), daemon->rotctld_port()});
    rig.connect({asio::ip::make_address("127.0.0.1"), daemon->rigctld_port()});
    EXPECT_EQ(Ask(rot, "P 10 20"), "RPRT 0\n");
    EXPECT_EQ(Ask(rot, "_"), "Zelmoor rotor (zazod)\n");
    // No settings file: the demo profile's radios serve 144 MHz, and nothing
    // is written for it.
    EXPECT_EQ(Ask(rig, "F 145950000"), "RPRT 0\n");
    EXPECT_FALSE(dir.Exists("zlmdrv.ini"));
    EXPECT_EQ(Ask(rig, "\\chk_vfo"), "0\n");

    daemon->Stop();
    loop.join();
  }
  ASSERT_GE(log.lines.size(), 2u);
  EXPECT_EQ(log.lines[log.lines.size() - 2], "driver closed; relays off");
}

// The card's ports, faked: no test touches a real I/O port. Every read
// answers "ready" (0xFF); the accesses are counted, from the driver and
// the timer thread alike.
std::atomic<int> g_card_opened{0};
std::atomic<int> g_card_writes{0};
int FakeIoperm(unsigned long from, unsigned long, int on) {
  if (on != 0 && from == 0x3E0) g_card_opened.fetch_add(1);
  return 0;
}
std::uint8_t FakeInb(std::uint16_t) { return 0xFF; }
void FakeOutb(std::uint16_t, std::uint8_t) { g_card_writes.fetch_add(1); }
std::atomic<int> g_drops{0};
std::atomic<int> g_drops_on_tick{0};  // of those, made on the tick's own thread
zazo::Status FakeDropCapabilities() {
  g_drops.fetch_add(1);
  char name[16] = {};
  if (pthread_getname_np(pthread_self(), name, sizeof name) == 0 &&
      std::string(name) == zazo::kTickThreadName) {
    g_drops_on_tick.fetch_add(1);
  }
  return zazo::Status::Ok();
}

// With no zlmdrv.ini the simulated board runs on the demo profile, whose
// radios serve 435 MHz; the card gets no made-up station, so a frequency
// there is refused and the log says why and what to do. Neither writes a
// settings file.
TEST(DaemonTest, OnlyTheSimulatedBoardRunsOnTheDemoProfile) {
  const struct {
    Board board;
    const char* settings_line;
    const char* set_reply;
    bool says_no_slot;
  } cases[] = {
      {Board::kSim, "no settings file yet: running on the demo profile", "RPRT 0\n", false},
      {Board::kIsa, "no settings file yet: running on the defaults", "RPRT -9\n", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.board == Board::kSim ? "sim" : "isa");
    testing::TempDir dir;
    MemoryLogger log;
    g_card_opened = 0;
    g_card_writes = 0;
    g_drops = 0;
    g_drops_on_tick = 0;
    DaemonOptions o = LoopbackOptions(dir.path());
    o.board = c.board;
    std::unique_ptr<Daemon> daemon;
    ASSERT_TRUE(
        Daemon::Start(o, log, &daemon, {FakeIoperm, FakeInb, FakeOutb, FakeDropCapabilities}).ok());
    std::thread loop([&] { daemon->Run(); });
    {
      asio::io_context io;
      tcp::socket rig(io);
      rig.connect({asio::ip::make_address("127.0.0.1"), daemon->rigctld_port()});
      EXPECT_EQ(Ask(rig, "F 435000000"), c.set_reply);
    }
    daemon->Stop();
    loop.join();
    daemon.reset();

    const std::vector<std::string> lines = log.Lines();
    const auto logged = [&](const std::string& text) {
      return std::any_of(lines.begin(), lines.end(),
                         [&](const std::string& l) { return l.find(text) != std::string::npos; });
    };
    EXPECT_TRUE(logged(c.settings_line));
    EXPECT_EQ(logged("demo profile"), c.board == Board::kSim);
    EXPECT_EQ(logged("radio: no radio slot serves receive 435.000000 MHz (430 MHz) with "
                     "transmit 435.000000 MHz (430 MHz): choose a radio and its bands in Setup"),
              c.says_no_slot);
    EXPECT_FALSE(dir.Exists("zlmdrv.ini"));
    // The card was the board driven, and only then.
    const bool card = c.board == Board::kIsa;
    EXPECT_EQ(g_card_opened.load(), card ? 1 : 0);
    EXPECT_EQ(g_card_writes.load() > 0, card);
    // Once the card's ports are open nothing needs a capability: the card's
    // path gives them up, the simulator has none to give. Capabilities are
    // a thread's own: the tick's thread, made before the drop, drops its
    // own too.
    EXPECT_EQ(g_drops.load(), card ? 2 : 0);
    EXPECT_EQ(g_drops_on_tick.load(), card ? 1 : 0);
    EXPECT_EQ(logged("capabilities dropped"), card);
  }
}

TEST(DaemonTest, AFailedStartHoldsNothingAndSaysWhy) {
  testing::TempDir dir;
  MemoryLogger log;
  struct Case {
    const char* what;
    void (*change)(DaemonOptions&);
    const char* says;
    bool driver_was_open;  // the failure came after the driver was enabled
  };
  const Case cases[] = {
      {"missing library", [](DaemonOptions& o) { o.library = "/nonexistent/libzazo.so"; },
       "/nonexistent/libzazo.so", false},
      {"bad bind address", [](DaemonOptions& o) { o.network.bind = "not-an-address"; },
       "bad address", true},
  };
  for (const Case& c : cases) {
    DaemonOptions o = LoopbackOptions(dir.path());
    c.change(o);
    log.lines.clear();
    std::unique_ptr<Daemon> daemon;
    Status s = Daemon::Start(o, log, &daemon);
    EXPECT_FALSE(s.ok()) << c.what;
    EXPECT_NE(s.message().find(c.says), std::string::npos) << c.what << ": " << s.message();
    EXPECT_EQ(daemon, nullptr) << c.what;
    const bool closed = std::find(log.lines.begin(), log.lines.end(),
                                  "driver closed; relays off") != log.lines.end();
    EXPECT_EQ(closed, c.driver_was_open) << c.what;
  }
}

}  // namespace
}  // namespace zazo::zazod
