#include "host/zazod/daemon/daemon.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <thread>

#include "host/zazod/net/boost_asio.h"
#include "support/temp_dir.h"

namespace zazo::zazod {
namespace {

namespace asio = boost::asio;
using asio::ip::tcp;

DaemonOptions LoopbackOptions(const std::string& config_dir) {
  DaemonOptions o;
  o.config_dir = config_dir;
  o.library = ZAZO_LIBRARY_PATH;
  o.network.rotctld_port = 0;
  o.network.rigctld_port = 0;
  o.web.http_port = 0;
  return o;
}

// One request line over a blocking loopback socket, its reply up to `lines`
// newlines.
std::string Ask(tcp::socket& s, const std::string& line, int lines = 1) {
  asio::write(s, asio::buffer(line + "\n"));
  std::string reply;
  char c = 0;
  while (lines > 0 && asio::read(s, asio::buffer(&c, 1)) == 1) {
    reply.push_back(c);
    if (c == '\n') --lines;
  }
  return reply;
}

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
