/*
 * Tests a meter that stands between the code that writes the ports and the board: it hands every
 * access on and, from the bits written to one latch port, keeps the on-time and the switch-on
 * count of each relay. A single sequence of writes runs on a virtual clock, so the times come out
 * exact.
 */
#include "host/zazod/journal/relay_meter.h"

#include <gtest/gtest.h>

#include <vector>

#include "board/control_latch.h"
#include "support/virtual_clock.h"

namespace zazo::zazod {
namespace {

using journal::Motion;

class RecordingPorts : public PortIo {
 public:
  // Answers with the low byte of the port number, so a read shows which port it reached: 0x3E1
  // gives 0xE1.
  std::uint8_t ReadPort(std::uint16_t port) override { return static_cast<std::uint8_t>(port); }
  void WritePort(std::uint16_t port, std::uint8_t value) override {
    writes.push_back({port, value});
  }
  std::vector<std::pair<std::uint16_t, std::uint8_t>> writes;
};

TEST(RelayMeter, TimesEachRelayAndCountsItsSwitchOnsPassingEveryAccessThrough) {
  zazo::testing::VirtualClock clock;
  RecordingPorts board;
  RelayMeter meter(board, 0x3E0, clock);
  meter.WritePort(0x3E0, kLatchAzRight | kLatchAzActive | kLatchAdcAzimuth);
  clock.Elapse(1'500'000);
  // The A/D strobe and the channel bits leave the relays as they are.
  meter.WritePort(0x3E0, kLatchAzRight | kLatchAzActive | kLatchAdcStrobe | kLatchElUp);
  clock.Elapse(500'000);
  meter.WritePort(0x3E0, kLatchElUp);  // azimuth off after 2 s
  EXPECT_EQ(meter.relays(), journal::kRelayElUp);
  clock.Elapse(250'000);
  // Another port (the serial select) is no latch.
  meter.WritePort(0x3E1, 0xFF);
  EXPECT_EQ(meter.relays(), journal::kRelayElUp);
  EXPECT_DOUBLE_EQ(meter.on_seconds(Motion::kAzRight), 2.0);
  EXPECT_DOUBLE_EQ(meter.on_seconds(Motion::kElUp), 0.75);  // still on: counted to now
  EXPECT_DOUBLE_EQ(meter.on_seconds(Motion::kAzLeft), 0.0);
  meter.WritePort(0x3E0, kLatchAzLeft | kLatchAzActive);
  clock.Elapse(100'000);
  meter.WritePort(0x3E0, kLatchAzRight | kLatchAzActive);
  // Azimuth right came on with the first write and again with the last. The second write only
  // repeated its bit, so it adds to the time but not to the count.
  EXPECT_EQ(meter.switches(Motion::kAzRight), 2u);
  EXPECT_EQ(meter.switches(Motion::kAzLeft), 1u);
  EXPECT_EQ(meter.switches(Motion::kElUp), 1u);
  EXPECT_DOUBLE_EQ(meter.on_seconds(Motion::kAzLeft), 0.1);
  EXPECT_EQ(board.writes.size(), 6u);
  EXPECT_EQ(board.writes[3], (std::pair<std::uint16_t, std::uint8_t>{0x3E1, 0xFF}));
  EXPECT_EQ(meter.ReadPort(0x3E1), 0xE1);
}

}  // namespace
}  // namespace zazo::zazod
