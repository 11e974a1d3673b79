/*
 * Checks the relay and A/D operations by the exact port traffic they cause. A test sets the latch
 * shadow in the driver's board state, calls an operation, and compares the recorded accesses and
 * the shadow left behind. For conversions InstallAdc() plays the converter, working out each
 * answer from the same recorded log, so clearing that log also clears what the converter
 * remembers.
 */
#include "board/control_latch.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "driver/driver.h"
#include "support/recording_ports.h"
#include "support/virtual_clock.h"

namespace zazo {
namespace {

using testing::RecordingPorts;
using Bytes = std::vector<std::uint8_t>;

// LatchWrites() and the A/D handler look only at this port, so it has to match the base a new
// Driver starts with.
constexpr std::uint16_t kBase = 0x3E0;

struct LatchFixture : ::testing::Test {
  LatchFixture() : d(Platform{&ports, &clock, &clock, nullptr, nullptr, nullptr}) {}
  Bytes LatchWrites() const { return ports.WritesTo(kBase); }

  // The ports and the clock are declared before the driver because it is built with pointers to
  // them; in this order they also outlive it.
  RecordingPorts ports;
  testing::VirtualClock clock;
  Driver d;
};

// An empty `writes` expects that the latch is not touched at all. `op` is a plain function
// pointer, so the lambdas in the table cannot capture anything.
struct RelayCase {
  const char* name;
  std::uint8_t shadow_before;
  void (*op)(Driver&);
  Bytes writes;
  std::uint8_t shadow_after;
};

class RelayOperation : public LatchFixture, public ::testing::WithParamInterface<RelayCase> {};

TEST_P(RelayOperation, WritesTheLatchInOrder) {
  const RelayCase& c = GetParam();
  d.board.control_latch = c.shadow_before;
  c.op(d);
  EXPECT_EQ(LatchWrites(), c.writes);
  EXPECT_EQ(d.board.control_latch, c.shadow_after);
  // Reading the base port gives A/D status, not the latch, so an operation has to work from the
  // shadow alone.
  EXPECT_EQ(ports.ReadsOf(kBase) + ports.ReadsOf(kBase + 1), 0);
  EXPECT_EQ(clock.gate_depth(), 0);
}

// Azimuth uses bits 0x04 and 0x08, each together with 0x80, and elevation uses 0x01 and 0x02. A
// reversal takes two writes so that both directions are never on together: from 0x85 to left, the
// first write drops 0x84 and leaves 0x01, the second adds 0x88 and gives 0x89. Starting a
// direction already on writes nothing, while a stop writes even when its relays are off.
INSTANTIATE_TEST_SUITE_P(
    Table, RelayOperation,
    ::testing::Values(
        RelayCase{"AzRightFromOff",
                  0x00,
                  [](Driver& d) { StartAzimuth(d, kLatchAzRight); },
                  {0x84},
                  0x84},
        RelayCase{"AzRightAgainWritesNothing",
                  0x84,
                  [](Driver& d) { StartAzimuth(d, kLatchAzRight); },
                  {},
                  0x84},
        RelayCase{"AzLeftAgainWritesNothing",
                  0x88,
                  [](Driver& d) { StartAzimuth(d, kLatchAzLeft); },
                  {},
                  0x88},
        RelayCase{"AzReversalRightToLeft",
                  0x84,
                  [](Driver& d) { StartAzimuth(d, kLatchAzLeft); },
                  {0x00, 0x88},
                  0x88},
        RelayCase{"AzReversalKeepsElevation",
                  0x85,
                  [](Driver& d) { StartAzimuth(d, kLatchAzLeft); },
                  {0x01, 0x89},
                  0x89},
        RelayCase{"AzLeftToRight",
                  0x8A,
                  [](Driver& d) { StartAzimuth(d, kLatchAzRight); },
                  {0x02, 0x86},
                  0x86},
        RelayCase{"ElDownFromOff",
                  0x00,
                  [](Driver& d) { StartElevation(d, kLatchElDown); },
                  {0x02},
                  0x02},
        RelayCase{"ElUpAgainWritesNothing",
                  0x01,
                  [](Driver& d) { StartElevation(d, kLatchElUp); },
                  {},
                  0x01},
        RelayCase{"ElReversalUpToDownKeepsBit7",
                  0x85,
                  [](Driver& d) { StartElevation(d, kLatchElDown); },
                  {0x84, 0x86},
                  0x86},
        RelayCase{"ElReversalDownToUp",
                  0x02,
                  [](Driver& d) { StartElevation(d, kLatchElUp); },
                  {0x00, 0x01},
                  0x01},
        RelayCase{
            "StopAzimuthWritesWhenOff", 0x00, [](Driver& d) { StopAzimuth(d); }, {0x00}, 0x00},
        RelayCase{"StopAzimuthKeeps0x73", 0x86, [](Driver& d) { StopAzimuth(d); }, {0x02}, 0x02},
        RelayCase{
            "StopElevationWritesWhenOff", 0x84, [](Driver& d) { StopElevation(d); }, {0x84}, 0x84},
        RelayCase{
            "StopElevationKeeps0xFC", 0x89, [](Driver& d) { StopElevation(d); }, {0x88}, 0x88}),
    [](const ::testing::TestParamInfo<RelayCase>& p) { return p.param.name; });

TEST_F(LatchFixture, RelaysFollowTheCurrentPortBase) {
  d.board.port_base = 0x300;
  StartAzimuth(d, kLatchAzRight);
  // Compares the whole log because LatchWrites() would miss a write at this base.
  EXPECT_EQ(ports.log, (std::vector<RecordingPorts::Access>{RecordingPorts::Write(0x300, 0x84)}));
}

TEST_F(LatchFixture, RelayTestsReadTheShadowOnly) {
  d.board.control_latch = kLatchAzLeft | kLatchAzActive | kLatchElUp;
  EXPECT_TRUE(RelayOn(d, kLatchAzLeft));
  EXPECT_TRUE(RelayOn(d, kLatchElUp));
  EXPECT_FALSE(RelayOn(d, kLatchAzRight));
  EXPECT_FALSE(RelayOn(d, kLatchElDown));
  EXPECT_TRUE(ports.log.empty());
}

// A board whose status comes up after `busy` reads, answering data reads
// with the channel the latch selected at the last strobe.
struct AdcAnswer {
  int busy = 0;
  bool never_ready = false;
  std::uint8_t azimuth = 0;
  std::uint8_t elevation = 0;
};

// Both arguments are captured by reference, so `adc` has to stay alive while the ports are read.
// The handler runs before the read it answers is logged: with `busy` at 3, the fourth status read
// is the first to find three polls and show ready.
void InstallAdc(RecordingPorts& ports, AdcAnswer& adc) {
  ports.read_handler = [&ports, &adc](std::uint16_t port) -> std::uint8_t {
    int polls = 0;
    bool azimuth = false;
    for (const RecordingPorts::Access& a : ports.log) {
      if (a.write && a.port == kBase) {
        // Only a write with the strobe set picks the channel and restarts the poll count. A
        // channel bit written without it changes nothing here.
        if ((a.value & kLatchAdcStrobe) != 0) {
          polls = 0;
          azimuth = (a.value & kLatchAdcAzimuth) != 0;
        }
      } else if (!a.write && a.port == kBase) {
        ++polls;
      }
    }
    // The busy answer sets every bit except bit 0, so code that tested any other bit would take it
    // for ready.
    if (port == kBase) return (!adc.never_ready && polls >= adc.busy) ? 0xFE | 1 : 0xFE;
    return azimuth ? adc.azimuth : adc.elevation;
  };
}

TEST_F(LatchFixture, ConversionSequenceWithRelaysOff) {
  AdcAnswer adc{.busy = 0, .azimuth = 200, .elevation = 17};
  InstallAdc(ports, adc);
  const RotorPosition raw = ReadRotorAdc(d);
  EXPECT_EQ(raw.azimuth, 200);
  EXPECT_EQ(raw.elevation, 17);
  using A = RecordingPorts;
  // Elevation is converted first. The azimuth bit 0x40 is already on before its strobe and stays
  // on after it, and the differing answers 17 and 200 would show swapped channels.
  EXPECT_EQ(ports.log, (std::vector<RecordingPorts::Access>{
                           A::Write(kBase, 0x00), A::Write(kBase, 0x30), A::Write(kBase, 0x00),
                           A::Read(kBase, 0xFF), A::Read(kBase + 1, 17),  // elevation
                           A::Write(kBase, 0x40), A::Write(kBase, 0x70), A::Write(kBase, 0x40),
                           A::Read(kBase, 0xFF), A::Read(kBase + 1, 200),  // azimuth
                       }));
  // The channel bit of the last conversion must not stay in the shadow, or later relay writes
  // would carry it to the board.
  EXPECT_EQ(d.board.control_latch, 0x00);
}

TEST_F(LatchFixture, ConversionKeepsRelaysOnInEveryWrite) {
  AdcAnswer adc{.busy = 3};
  InstallAdc(ports, adc);
  StartAzimuth(d, kLatchAzRight);
  ports.log.clear();
  ReadRotorAdc(d);
  // The running relay's 0x84 is combined with the strobe 0x30 and the channel bit 0x40: 0xB4 for
  // the elevation strobe, 0xF4 for the azimuth one. A write without 0x84 would interrupt the
  // motor.
  EXPECT_EQ(LatchWrites(), (Bytes{0x84, 0xB4, 0x84, 0xC4, 0xF4, 0xC4}));
  for (std::uint8_t w : LatchWrites()) EXPECT_EQ(w & 0x84, 0x84);
  EXPECT_EQ(ports.ReadsOf(kBase), 2 * 4);  // three busy reads and one ready per channel
  EXPECT_EQ(d.board.control_latch, 0x84);
}

TEST_F(LatchFixture, ClearsStaleStrobeAndChannelBitsFromTheShadow) {
  AdcAnswer adc;
  InstallAdc(ports, adc);
  d.board.control_latch = 0x71;  // a shadow that somehow held the strobe and channel bits
  ReadRotorAdc(d);
  // The bits 0x70 are dropped before the first write, leaving 0x01, and the shadow ends up without
  // them too.
  EXPECT_EQ(LatchWrites(), (Bytes{0x01, 0x31, 0x01, 0x41, 0x71, 0x41}));
  EXPECT_EQ(d.board.control_latch, 0x01);
}

// A converter that never reports ready holds the driver only for a bounded number of polls. The
// data port is then read anyway, so its values still come back.
TEST_F(LatchFixture, StatusNeverReadyPollsEachChannel1001Times) {
  AdcAnswer adc{.never_ready = true, .azimuth = 9, .elevation = 250};
  InstallAdc(ports, adc);
  const RotorPosition raw = ReadRotorAdc(d);
  EXPECT_EQ(raw.azimuth, 9);
  EXPECT_EQ(raw.elevation, 250);
  // Status reads between the third latch write of a channel and its data read.
  std::vector<int> polls;
  // Every latch write opens a new counter. With three writes to a channel, the polls fall into the
  // third and sixth entries, and data reads are left out.
  for (const RecordingPorts::Access& a : ports.log) {
    if (a.write) {
      polls.push_back(0);
    } else if (a.port == kBase) {
      ++polls.back();
    }
  }
  EXPECT_EQ(polls, (std::vector<int>{0, 0, 1001, 0, 0, 1001}));
  EXPECT_EQ(ports.ReadsOf(kBase + 1), 2);
}

}  // namespace
}  // namespace zazo
