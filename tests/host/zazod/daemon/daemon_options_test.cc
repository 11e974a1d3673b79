/*
 * Checks how command lines become daemon options, without starting a daemon. Each test hands its
 * arguments to one helper, which adds the program name and fixed default paths, then reads the
 * outcome: filled options on success, or no options plus an exit code and a text. Values are
 * checked after conversion, such as seconds to a duration or a serial argument to a path. The
 * tests share no state and can run in any order; one writes a small token file and removes it.
 */
#include "host/zazod/daemon/daemon_options.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <vector>

namespace zazo::zazod {
namespace {

// Takes the vector by value, because the program name has to go in front as argv[0]. No null
// pointer ends the array, so the parser must go by the count. The strings are not copied here:
// whatever they point to has to outlive the call.
ParsedOptions Parse(std::vector<const char*> args) {
  args.insert(args.begin(), "zazod");
  return ParseDaemonOptions(static_cast<int>(args.size()), args.data(), "/cfg", "/lib/libzazo.so");
}

TEST(ParseDaemonOptionsTest, DefaultsServeLoopbackOnHamlibsPorts) {
  ParsedOptions p = Parse({});
  // ASSERT rather than EXPECT: the lines below dereference the options, which is undefined when
  // there are none.
  ASSERT_TRUE(p.options);
  EXPECT_EQ(p.options->board, Board::kSim);
  // This path and the next are the defaults Parse passes in, so they show that the caller's values
  // are used when no flag overrides them.
  EXPECT_EQ(p.options->config_dir, "/cfg");
  EXPECT_EQ(p.options->library, "/lib/libzazo.so");
  EXPECT_EQ(p.options->network.bind, "127.0.0.1");
  EXPECT_EQ(p.options->network.rotctld_port, 4533);
  EXPECT_EQ(p.options->network.rigctld_port, 4532);
  EXPECT_EQ(p.options->network.max_clients, 16u);
  EXPECT_EQ(p.options->network.idle_timeout, std::chrono::minutes(10));
  EXPECT_FALSE(p.options->sim.instant_uart);  // the wire is timed
}

TEST(ParseDaemonOptionsTest, TakesEveryOption) {
  ParsedOptions p = Parse({"--board",
                           "isa",
                           "--config-dir",
                           "/etc/zazo",
                           "--bind",
                           "::1",
                           "--rotctld-port",
                           "14533",
                           "--rigctld-port",
                           "14532",
                           "--max-clients",
                           "3",
                           "--idle-timeout",
                           "1.5",
                           "--user",
                           "nobody",
                           "--sim-az-speed",
                           "90",
                           "--sim-port-a",
                           "pty",
                           "--sim-port-b",
                           "/tmp/b.bin",
                           "--sim-instant-uart"});
  ASSERT_TRUE(p.options) << p.err;
  EXPECT_EQ(p.options->board, Board::kIsa);
  EXPECT_EQ(p.options->config_dir, "/etc/zazo");
  EXPECT_EQ(p.options->network.bind, "::1");
  EXPECT_EQ(p.options->network.rotctld_port, 14533);
  EXPECT_EQ(p.options->network.rigctld_port, 14532);
  EXPECT_EQ(p.options->network.max_clients, 3u);
  // The argument is in seconds and may have a fraction: 1.5 becomes 1500 ms.
  EXPECT_EQ(p.options->network.idle_timeout, std::chrono::milliseconds(1500));
  EXPECT_EQ(p.options->user, "nobody");
  EXPECT_EQ(p.options->sim.azimuth_speed, 90.0);
  EXPECT_EQ(p.options->sim.port_a, "pty");
  EXPECT_EQ(p.options->sim.port_b, "/tmp/b.bin");
  EXPECT_TRUE(p.options->sim.instant_uart);
}

// Covers single values out of range (port 70000 is above 65535, prefix /33 is longer than an IPv4
// address) and arguments that clash with each other: a low pot limit of 200 above a high one of
// 100, or one device or pty path given to two protocols. "--user nobody" is refused here on the
// default simulated board, while TakesEveryOption passes it along with "--board isa".
TEST(ParseDaemonOptionsTest, RefusesBadValuesWithExitTwo) {
  const std::vector<std::vector<const char*>> cases = {
      {"--board", "usb"},
      {"--rotctld-port", "70000"},
      {"--max-clients", "0"},
      {"--idle-timeout", "-1"},
      {"--sim-az-pot-low", "300"},
      {"--no-such-option"},
      {"--sim-el-pot-low", "200", "--sim-el-pot-high", "100"},
      {"--user", "nobody"},
      {"--gs232", ""},
      {"--easycomm", "pty:"},
      {"--gs232-model", "C"},
      {"--serial-line", "9600,8,N"},
      {"--serial-line", "14400,8,N,1"},
      {"--serial-idle", "0"},
      {"--gs232", "/dev/ttyS0", "--easycomm", "/dev/ttyS0"},
      {"--gs232", "pty:/tmp/r", "--easycomm", "pty:/tmp/r"},
      {"--allow", "192.168.1.0/33"},
      {"--allow", "10.0.0.0/8", "station.example"},
      {"--allow"},
  };
  for (const auto& c : cases) {
    // Reads the first argument, so no case may be empty.
    SCOPED_TRACE(c[0]);
    ParsedOptions p = Parse(c);
    EXPECT_FALSE(p.options);
    EXPECT_EQ(p.exit_code, 2);
    EXPECT_FALSE(p.err.empty());
  }
}

// --allow takes several networks after one flag, or the flag again.
TEST(ParseDaemonOptionsTest, AllowListsNetworksBesidesLoopback) {
  ParsedOptions p = Parse({"--bind", "0.0.0.0", "--http-token", "0123456789abcdef", "--allow",
                           "192.168.1.0/24", "2001:db8::/32", "--allow", "10.1.2.3"});
  ASSERT_TRUE(p.options) << p.err;
  const PeerAllowList& allow = p.options->network.allow;
  // Networks from both flags end up in one list, in the order given, and a bare address is
  // described without a prefix length.
  EXPECT_EQ(allow.Describe(), "192.168.1.0/24, 2001:db8::/32, 10.1.2.3");
  EXPECT_TRUE(allow.Allows(boost::asio::ip::make_address("192.168.1.77")));
  EXPECT_FALSE(allow.Allows(boost::asio::ip::make_address("10.1.2.4")));
  EXPECT_TRUE(Parse({}).options->network.allow.empty());
  EXPECT_TRUE(Parse({"--board", "isa", "--relays-off"}).options->relays_off);
  EXPECT_FALSE(Parse({}).options->relays_off);
}

TEST(ParseDaemonOptionsTest, SerialRotorProtocols) {
  ParsedOptions none = Parse({});
  ASSERT_TRUE(none.options);
  // A reference into the parsed result, so that result must stay alive as long as it is used.
  const SerialRotorOptions& off = none.options->network.serial;
  EXPECT_TRUE(off.served.empty());
  EXPECT_EQ(DescribeSerialLine(off.line), "9600,8,N,1");
  EXPECT_EQ(off.idle, std::chrono::seconds(10));

  ParsedOptions p =
      Parse({"--gs232", "/dev/ttyUSB0", "--gs232-model", "a", "--easycomm", "pty:/run/rotor",
             "--serial-line", "19200,8,N,2", "--serial-idle", "2.5"});
  ASSERT_TRUE(p.options) << p.err;
  const SerialRotorOptions& on = p.options->network.serial;
  ASSERT_EQ(on.served.size(), 2u);
  // Find takes the flag's name without its dashes, not the display name checked below, and gives a
  // pointer that must be tested before use.
  const SerialRotorServed* gs232 = on.Find("gs232");
  ASSERT_TRUE(gs232);
  EXPECT_EQ(gs232->set->name, "GS-232");
  EXPECT_FALSE(gs232->where.pty);
  EXPECT_EQ(gs232->where.path, "/dev/ttyUSB0");
  // The model is held as an index into the set's list of models; the lower-case "a" of the command
  // line selects "A".
  EXPECT_EQ(gs232->set->models[gs232->model], "A");
  const SerialRotorServed* easycomm = on.Find("easycomm");
  ASSERT_TRUE(easycomm);
  EXPECT_EQ(easycomm->set->name, "Easycomm");
  // The "pty:" prefix sets the flag and is cut off, which leaves /run/rotor as the path.
  EXPECT_TRUE(easycomm->where.pty);
  EXPECT_EQ(easycomm->where.path, "/run/rotor");
  // Without --gs232-model the GS-232B's replies.
  ParsedOptions b = Parse({"--gs232", "pty"});
  ASSERT_TRUE(b.options) << b.err;
  const SerialRotorServed* plain = b.options->network.serial.Find("gs232");
  ASSERT_TRUE(plain);
  EXPECT_EQ(plain->set->models[plain->model], "B");
  EXPECT_EQ(DescribeSerialLine(on.line), "19200,8,N,2");
  EXPECT_EQ(on.idle, std::chrono::milliseconds(2500));
  // rfind from position 0 can match only at the start, so this tests the prefix and leaves the
  // rest of the version open.
  EXPECT_EQ(on.version.rfind("zazod ", 0), 0u);
  // Two plain pseudo-terminals are two terminals.
  EXPECT_TRUE(Parse({"--gs232", "pty", "--easycomm", "pty"}).options);
}

// Help leaves the options empty just as an error does; exit code 0 and text in out instead of err
// tell the two apart. The list is kept by hand, so a new option is checked only once it is added
// here.
TEST(ParseDaemonOptionsTest, HelpDocumentsEveryOption) {
  ParsedOptions p = Parse({"--help"});
  EXPECT_FALSE(p.options);
  EXPECT_EQ(p.exit_code, 0);
  for (const char* option : {"--board",
                             "--config-dir",
                             "--library",
                             "--bind",
                             "--allow",
                             "--relays-off",
                             "--rotctld-port",
                             "--rigctld-port",
                             "--max-clients",
                             "--idle-timeout",
                             "--user",
                             "--sim-az-speed",
                             "--sim-el-speed",
                             "--sim-az-pot-low",
                             "--sim-az-pot-high",
                             "--sim-el-pot-low",
                             "--sim-el-pot-high",
                             "--sim-port-a",
                             "--sim-port-b",
                             "--gs232",
                             "--gs232-model",
                             "--easycomm",
                             "--serial-line",
                             "--serial-idle"}) {
    EXPECT_NE(p.out.find(option), std::string::npos) << option;
  }
}

}  // namespace
}  // namespace zazo::zazod

namespace zazo::zazod {
namespace {

TEST(ParseDaemonOptionsTest, SetupPageOnLoopbackWithoutAToken) {
  ParsedOptions p = Parse({});
  ASSERT_TRUE(p.options);
  EXPECT_EQ(p.options->web.http_port, 8073);
  EXPECT_EQ(p.options->web.http_token, "");
  p = Parse({"--http-port", "0", "--bind", "::1"});
  ASSERT_TRUE(p.options) << p.err;
  // Zero is a valid port here, the usual request for the system to pick a free one.
  EXPECT_EQ(p.options->web.http_port, 0);
}

TEST(ParseDaemonOptionsTest, AnAddressOffLoopbackNeedsAToken) {
  struct Case {
    std::vector<const char*> args;
    bool ok;
  };
  const Case cases[] = {
      {{"--bind", "0.0.0.0"}, false},
      {{"--bind", "192.0.2.7"}, false},
      {{"--bind", "0.0.0.0", "--http-token", "0123456789abcdef"}, true},
      {{"--bind", "0.0.0.0", "--http-token", "short"}, false},
      {{"--http-token", "0123456789abcdef&x=1"}, false},  // not URL-safe
      {{"--bind", "127.0.0.2"}, true},
  };
  for (const Case& c : cases) {
    // Shows the second argument, so each case needs at least two.
    SCOPED_TRACE(c.args[1]);
    const ParsedOptions p = Parse(c.args);
    EXPECT_EQ(p.options.has_value(), c.ok) << p.err;
    if (!c.ok) {
      EXPECT_EQ(p.exit_code, 2);
      EXPECT_FALSE(p.err.empty());
    }
  }
  // The refusal must name the flag that resolves it.
  EXPECT_NE(Parse({"--bind", "0.0.0.0"}).err.find("--http-token"), std::string::npos);
}

TEST(ParseDaemonOptionsTest, TokenFromAFile) {
  const std::string file = ::testing::TempDir() + "/zazod_token";
  {
    // Mode "w" replaces a file left by an earlier run, and closing it below flushes the text
    // before the parser reads it.
    std::FILE* f = std::fopen(file.c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fputs("fedcba9876543210-token\nsecond line\n", f);
    std::fclose(f);
  }
  ParsedOptions p = Parse({"--bind", "0.0.0.0", "--http-token-file", file.c_str()});
  ASSERT_TRUE(p.options) << p.err;
  // Only the first line counts, without its line break.
  EXPECT_EQ(p.options->web.http_token, "fedcba9876543210-token");
  EXPECT_FALSE(Parse({"--http-token-file", "/nonexistent/zazod_token"}).options);
  // Both sources together are refused, though each alone would be accepted. The file must still
  // exist at this point, or the refusal could come from that instead.
  EXPECT_FALSE(
      Parse({"--http-token-file", file.c_str(), "--http-token", "0123456789abcdef"}).options);
  std::remove(file.c_str());
}

}  // namespace
}  // namespace zazo::zazod
