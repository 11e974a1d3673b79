/*
 * Exercises the faults that can be put on the simulated board, first as command-line options and
 * then at work. Parsing shows which fault names and jam headings are accepted and which are
 * refused. The later tests send port writes and reads through SimFaults, which acts on the board,
 * the serial model and the timer service it was built with, and read the outcome from its one-line
 * summary or from those models. Virtual time moves only where a test advances it, so expected
 * headings can be worked out by hand.
 */
#include "host/zazod/daemon/sim_faults.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/linux/timer_thread.h"
#include "host/zazod/daemon/daemon_options.h"
#include "platform/timer_service.h"
#include "support/virtual_clock.h"

namespace zazo::zazod {
namespace {

constexpr std::uint16_t kBase = sim::SimulatedBoard::kDefaultBase;

// Puts the program name in front because argument 0 is not an option; `args` is taken by value so
// the insertion leaves the caller's list alone.
ParsedOptions Parse(std::vector<const char*> args) {
  args.insert(args.begin(), "zazod");
  return ParseDaemonOptions(static_cast<int>(args.size()), args.data(), "/cfg", "/lib/z.so");
}

TEST(SimFaultOptionsTest, ParsesRepeatedFaultsAndTheJam) {
  ParsedOptions p = Parse({"--sim-fault", "adc-never-ready", "--sim-fault", "refuse-timers",
                           "--sim-jam-azimuth", "45"});
  ASSERT_TRUE(p.options) << p.err;
  const SimFaultOptions& f = p.options->sim.faults;
  EXPECT_TRUE(f.has("adc-never-ready"));
  EXPECT_TRUE(f.has("refuse-timers"));
  EXPECT_FALSE(f.has("uart-a-never-ready"));
  ASSERT_TRUE(f.jam_azimuth.has_value());
  EXPECT_DOUBLE_EQ(*f.jam_azimuth, 45.0);
  EXPECT_FALSE(Parse({}).options->sim.faults.any());
}

TEST(SimFaultOptionsTest, RefusesUnknownFaultsAndFaultsOnTheCard) {
  // The first two are bad in themselves: an unknown name, and a heading past 360. The last two use
  // values that the simulated board accepts, so it is `--board isa` that gets them refused.
  const std::vector<std::vector<const char*>> bad = {
      {"--sim-fault", "disk-on-fire"},
      {"--sim-jam-azimuth", "361"},
      {"--board", "isa", "--sim-fault", "refuse-timers"},
      {"--board", "isa", "--sim-jam-azimuth", "10"},
  };
  for (const auto& args : bad) {
    ParsedOptions p = Parse(args);
    EXPECT_FALSE(p.options) << args[1];
    EXPECT_NE(p.exit_code, 0) << args[1];
    EXPECT_FALSE(p.err.empty()) << args[1];
  }
}

// The board on virtual time; the timer thread only lends its timer service
// (for the refusal) and its gate.
struct Rig {
  // Members are built in declaration order, so the clock and serial exist before the board that
  // uses them. The faults come last and are destroyed first, while everything they were given is
  // still alive. The timer thread is passed twice, once for each of its two parts.
  explicit Rig(const SimFaultOptions& options) : board(clock, &serial, kBase) {
    faults = std::make_unique<SimFaults>(options, board, serial, timers, timers);
  }
  zazo::testing::VirtualClock clock;
  sim::SimulatedSerial serial;
  sim::SimulatedBoard board;
  TimerThread timers;
  std::unique_ptr<SimFaults> faults;
};

// The leading space keeps a key from matching the tail of a longer one. The value starts after
// that space, the key and the '=': for " latch=0x00" that is 5 + 2 = 7 characters on. A value at
// the end of the line has no space after it, and substr then stops at the end. A missing key gives
// a text that no expected value equals.
std::string Field(const std::string& summary, const std::string& key) {
  const std::size_t at = summary.find(" " + key + "=");
  if (at == std::string::npos) return "(missing " + key + ")";
  const std::size_t from = at + key.size() + 2;
  return summary.substr(from, summary.find(' ', from) - from);
}

TEST(SimFaultsTest, AdcNeverReadyKeepsTheStatusBitDownAndCountsTheReads) {
  SimFaultOptions options;
  options.faults = {"adc-never-ready"};
  Rig rig(options);
  rig.faults->WritePort(kBase, 0x00);
  rig.faults->WritePort(kBase, 0x30);
  // The three writes raise and drop the 0x30 bits once, which the summary counts as one
  // conversion.
  rig.faults->WritePort(kBase, 0x00);
  for (int i = 0; i < 50; ++i) EXPECT_EQ(rig.faults->ReadPort(kBase) & 0x01, 0) << i;
  const std::string s = rig.faults->Summary();
  EXPECT_EQ(Field(s, "adc_conversions"), "1") << s;
  EXPECT_EQ(Field(s, "adc_status_reads"), "50") << s;
  EXPECT_EQ(Field(s, "faults"), "adc-never-ready") << s;
}

TEST(SimFaultsTest, WithoutTheFaultTheAdcFinishes) {
  Rig rig(SimFaultOptions{});
  rig.faults->WritePort(kBase, 0x30);
  rig.faults->WritePort(kBase, 0x00);
  // The limit makes an ADC that never finishes fail the test instead of hanging it.
  int reads = 0;
  while ((rig.faults->ReadPort(kBase) & 0x01) == 0 && reads < 100) ++reads;
  EXPECT_LT(reads, 100);
}

TEST(SimFaultsTest, UartNeverReadyLosesTheBytesOfThatPortOnly) {
  SimFaultOptions options;
  options.faults = {"uart-a-never-ready"};
  Rig rig(options);
  // Port A's data is at base + 2 and Port B's at base + 3, while both share the select register at
  // base + 1. Both get the same sequence, so any difference in the counts comes from the fault.
  for (std::uint16_t data : {kBase + 2, kBase + 3}) {
    // Programmed as the driver does: mode 1 and 2, then transmitter on.
    rig.faults->WritePort(kBase + 1, 1);
    rig.faults->WritePort(static_cast<std::uint16_t>(data), 0xCE);
    rig.faults->WritePort(kBase + 1, 1);
    rig.faults->WritePort(static_cast<std::uint16_t>(data), 0x3C);
    rig.faults->WritePort(kBase + 1, 3);
    rig.faults->WritePort(static_cast<std::uint16_t>(data), 0x11);
    // Select 2 turns the next reads into status reads, seven per port; select 0 then makes 0xAA a
    // data byte. Only that write counts in port_a_bytes, not the mode and command writes before
    // it.
    rig.faults->WritePort(kBase + 1, 2);
    for (int i = 0; i < 7; ++i) rig.faults->ReadPort(static_cast<std::uint16_t>(data));
    rig.faults->WritePort(kBase + 1, 0);
    rig.faults->WritePort(static_cast<std::uint16_t>(data), 0xAA);
  }
  const std::string s = rig.faults->Summary();
  EXPECT_EQ(Field(s, "port_a_bytes"), "1") << s;
  EXPECT_EQ(Field(s, "port_a_status_reads"), "7") << s;
  EXPECT_EQ(Field(s, "port_a_lost"), "1") << s;
  EXPECT_EQ(Field(s, "port_b_bytes"), "1") << s;
  EXPECT_EQ(Field(s, "port_b_lost"), "0") << s;
  EXPECT_EQ(rig.serial.delivered(1), 1);
}

TEST(SimFaultsTest, RefuseTimersMakesThePlatformRefuse) {
  SimFaultOptions options;
  options.faults = {"refuse-timers"};
  Rig rig(options);
  struct Nothing : TimerCallback {
    void OnTimer(std::uint16_t, std::uint16_t, std::uint32_t, std::uint32_t,
                 std::uint32_t) override {}
  } nothing;
  // Zero is the refusal. The timer service is asked directly, so the fault has to be set in the
  // service itself.
  EXPECT_EQ(rig.timers.TimeSetEvent(1000, 50, &nothing, 0, TimerKind::kPeriodic), 0);
}

TEST(SimFaultsTest, TheAzimuthJamsAtTheHeadingAndTheRelayCountsShowIt) {
  SimFaultOptions options;
  options.jam_azimuth = 45.0;
  Rig rig(options);
  ASSERT_DOUBLE_EQ(rig.board.rotor().heading(), 0.0);  // north, 180 degrees from the left stop
  rig.faults->WritePort(kBase, 0x84);                  // azimuth right, active
  // 6 degrees per second: 45 degrees lie 7.5 s away; the check at 10 s sees
  // it passed and puts the rotor back where it stuck.
  rig.clock.Advance(5000);
  // At 5 s the rotor has turned 5 x 6 = 30 degrees, short of 45, so this access must leave it
  // alone.
  rig.faults->ReadPort(kBase);
  EXPECT_NEAR(rig.board.rotor().heading(), 30.0, 1e-6);
  rig.clock.Advance(5000);
  rig.faults->ReadPort(kBase);
  EXPECT_NEAR(rig.board.rotor().heading(), 45.0, 1e-6);
  // Unhindered it would be at 90 degrees by 15 s. No port is touched after this advance, so the
  // rotor has to hold at 45 by itself.
  rig.clock.Advance(5000);
  EXPECT_NEAR(rig.board.rotor().heading(), 45.0, 1e-6);
  EXPECT_TRUE(rig.board.rotor().stalled(sim::Axis::kAzimuth));
  rig.faults->WritePort(kBase, 0x00);
  const std::string s = rig.faults->Summary();
  EXPECT_EQ(Field(s, "azimuth_jammed"), "1") << s;
  EXPECT_EQ(Field(s, "az_right_on"), "1") << s;
  EXPECT_EQ(Field(s, "az_left_on"), "0") << s;
  EXPECT_EQ(Field(s, "latch"), "0x00") << s;
}

}  // namespace
}  // namespace zazo::zazod
