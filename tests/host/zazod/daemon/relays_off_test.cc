// --relays-off over the card's port seam: the kernel call and the port
// instructions are replaced by a model of the card's latch, so no test here
// touches a real I/O port.
#include "host/zazod/daemon/relays_off.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <map>
#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace zazo::zazod {
namespace {

// The card as a process that ended mid-move left it: a latch with relays
// on, and which ports are open to this process.
struct Card {
  std::map<std::uint16_t, std::uint8_t> latch;  // by port
  std::vector<std::string> events;
  bool open = false;
  int ioperm_errno = 0;
};
Card g_card;

int CardIoperm(unsigned long from, unsigned long count, int on) {
  g_card.events.push_back((on ? "open " : "close ") + std::to_string(from) + "+" +
                          std::to_string(count));
  if (g_card.ioperm_errno != 0) {
    errno = g_card.ioperm_errno;
    return -1;
  }
  g_card.open = on != 0;
  return 0;
}
std::uint8_t CardInb(std::uint16_t) { return 0xFF; }
void CardOutb(std::uint16_t port, std::uint8_t value) {
  g_card.events.push_back(std::string(g_card.open ? "" : "UNOPENED ") + "out " +
                          std::to_string(port) + "=" + std::to_string(value));
  g_card.latch[port] = value;
}
constexpr PortPrimitives kCard = {CardIoperm, CardInb, CardOutb};

struct RelaysOffCase {
  const char* name;
  const char* settings;  // zlmdrv.ini's text; null: no file
  std::uint16_t base;
};

TEST(RelaysOff, WritesTheLatchOffAtTheSettingsPortAndClosesThePorts) {
  const RelaysOffCase cases[] = {
      {"no settings file: the default port", nullptr, 0x3E0},
      {"a moved board", "[ZLM Setup]\r\nPort=300\r\n", 0x300},
      {"names in any case, lower-case hex", "[zlm setup]\nport=2a0\n", 0x2A0},
  };
  for (const RelaysOffCase& c : cases) {
    SCOPED_TRACE(c.name);
    testing::TempDir dir;
    if (c.settings != nullptr) dir.Write("zlmdrv.ini", c.settings);
    g_card = Card{};
    g_card.latch[c.base] = 0x85;  // azimuth right and elevation up, as left by a killed zazod
    DaemonOptions options;
    options.board = Board::kIsa;
    options.config_dir = dir.path();
    MemoryLogger log;
    ASSERT_TRUE(SwitchRelaysOff(options, log, kCard).ok());
    EXPECT_EQ(g_card.latch[c.base], 0);
    const std::string b = std::to_string(c.base);
    EXPECT_EQ(g_card.events, (std::vector<std::string>{"open " + b + "+4", "out " + b + "=0",
                                                       "close " + b + "+4"}));
    ASSERT_FALSE(log.lines.empty());
    char expected[64];
    std::snprintf(expected, sizeof expected, "relays off: wrote 0x00 to the latch at 0x%03X",
                  static_cast<unsigned>(c.base));
    EXPECT_EQ(log.lines.back(), expected);
  }
}

// The page saved a Port move that the running zazod never made, and then
// it died: the latch left on is at the Port it held, as it recorded it, not
// at the file's. A record that cannot be read leaves the file's Port.
TEST(RelaysOff, PrefersThePortTheDeadZazodRecordedItHeld) {
  const struct {
    const char* name;
    const char* record;  // the run directory's card-port; null: none
    std::uint16_t base;
    bool from_record;
  } cases[] = {
      {"recorded", "Port=3E0\n", 0x3E0, true},
      {"recorded by RecordHeldPort", "", 0x2A0, true},
      {"no record", nullptr, 0x300, false},
      {"a record that is not one", "Port=\n", 0x300, false},
      {"garbage", "\x7f\x45LF", 0x300, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testing::TempDir config;
    testing::TempDir run;
    config.Write("zlmdrv.ini", "[ZLM Setup]\r\nPort=300\r\n");
    if (c.record != nullptr && *c.record == '\0') {
      ASSERT_TRUE(RecordHeldPort(run.path(), c.base).ok());
    } else if (c.record != nullptr) {
      run.Write("card-port", c.record);
    }
    g_card = Card{};
    g_card.latch[c.base] = 0x85;
    DaemonOptions options;
    options.board = Board::kIsa;
    options.config_dir = config.path();
    options.run_dir = run.path();
    MemoryLogger log;
    ASSERT_TRUE(SwitchRelaysOff(options, log, kCard).ok());
    EXPECT_EQ(g_card.latch[c.base], 0);
    const std::string b = std::to_string(c.base);
    EXPECT_EQ(g_card.events, (std::vector<std::string>{"open " + b + "+4", "out " + b + "=0",
                                                       "close " + b + "+4"}));
    ASSERT_FALSE(log.lines.empty());
    EXPECT_EQ(log.lines.back().find("(held by the last zazod, " + HeldPortPath(run.path()) + ")") !=
                  std::string::npos,
              c.from_record)
        << log.lines.back();
  }
}

TEST(RelaysOff, SaysWhyWhenThePortsCannotBeOpenedAndWritesNothing) {
  testing::TempDir dir;
  g_card = Card{};
  g_card.ioperm_errno = EPERM;
  DaemonOptions options;
  options.board = Board::kIsa;
  options.config_dir = dir.path();
  MemoryLogger log;
  const Status s = SwitchRelaysOff(options, log, kCard);
  EXPECT_FALSE(s.ok());
  EXPECT_NE(s.message().find("--relays-off: cannot open I/O ports"), std::string::npos)
      << s.message();
  EXPECT_NE(s.message().find("CAP_SYS_RAWIO"), std::string::npos) << s.message();
  EXPECT_EQ(g_card.events, (std::vector<std::string>{"open 992+4"}));
}

TEST(RelaysOff, LeavesThePortsAloneOnTheSimulatedBoard) {
  g_card = Card{};
  DaemonOptions options;  // --board sim
  MemoryLogger log;
  EXPECT_TRUE(SwitchRelaysOff(options, log, kCard).ok());
  EXPECT_TRUE(g_card.events.empty());
  ASSERT_EQ(log.lines.size(), 1u);
  EXPECT_EQ(log.lines[0], "relays off: the simulated board's relays ended with its process");
}

}  // namespace
}  // namespace zazo::zazod
