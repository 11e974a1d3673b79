#include "host/zazod/daemon/radio_side_lines.h"

#include <gtest/gtest.h>

#include "support/memory_profile_store.h"

namespace zazo::zazod {
namespace {

// Each side gets the bytes and overruns of its radio's line, its radio being
// the lowest slot that serves its byte of the bands open; a line serving
// both sides counts on both; nothing is counted while the radios are closed.
TEST(RadioSideLines, EachSideCountsTheLineOfItsRadio) {
  struct Case {
    const char* name;
    const char* slots;  // the settings' [ZLM Setup]
    std::uint16_t open;
    int rx_line, tx_line;
    std::int64_t rx_bytes, tx_bytes;  // after A sends 5 (1 overrun) and B 11
    std::int64_t rx_overruns, tx_overruns;
  };
  const Case cases[] = {
      {"two radios, two lines",
       "[ZLM Setup]\nRadio1Bands=0100\nRadio1Port=0\nRadio2Bands=0002\nRadio2Port=1\n", 0x0102, 1,
       0, 11, 5, 0, 1},
      {"lowest slot wins",
       "[ZLM Setup]\nRadio1Bands=0000\nRadio2Bands=0303\nRadio2Port=1\nRadio3Bands=0202\n"
       "Radio3Port=0\n",
       0x0202, 1, 1, 11, 11, 0, 0},
      {"one radio for both", "[ZLM Setup]\nRadio1Bands=0102\nRadio1Port=0\n", 0x0102, 0, 0, 5, 5, 1,
       1},
      {"receive only", "[ZLM Setup]\nRadio1Bands=0002\nRadio1Port=1\n", 0x0002, 1, -1, 11, 0, 0, 0},
      {"a slot without a controller", "[ZLM Setup]\nRadio1Bands=0102\nRadio1Port=2\n", 0x0102, -1,
       -1, 0, 0, 0, 0},
      {"closed", "[ZLM Setup]\nRadio1Bands=0102\nRadio1Port=0\n", 0, -1, -1, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing::MemoryProfileStore settings;
    settings.LoadIniText(c.slots);
    RadioSideCounts sides[2];
    RadioSideLines lines;
    // What the lines carried while the radios were closed is no side's.
    lines.Update(0, settings, {100, 200}, {3, 0}, sides);
    lines.Update(c.open, settings, {105, 211}, {4, 0}, sides);
    EXPECT_EQ(lines.line(0), c.rx_line);
    EXPECT_EQ(lines.line(1), c.tx_line);
    EXPECT_EQ(sides[0].bytes.load(), c.rx_bytes);
    EXPECT_EQ(sides[1].bytes.load(), c.tx_bytes);
    EXPECT_EQ(sides[0].overruns.load(), c.rx_overruns);
    EXPECT_EQ(sides[1].overruns.load(), c.tx_overruns);
  }
}

}  // namespace
}  // namespace zazo::zazod
