#include "host/zazod/daemon/simulated_hardware.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "support/temp_dir.h"
#include "support/virtual_clock.h"

namespace zazo::zazod {
namespace {

using testing::TempDir;
using testing::VirtualClock;

// The 2651's register selects (as the driver writes them before each byte).
constexpr std::uint8_t kData = 0, kMode = 1, kCommand = 3;

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// 9600 baud, 8N1, transmitter on: about 1042 us per byte.
void ProgramPortA(sim::SimulatedSerial& serial) {
  serial.WriteRegisterSelect(kCommand);
  serial.WriteData(0, 0x00);
  serial.ReadData(0);
  serial.WriteRegisterSelect(kMode);
  serial.WriteData(0, 0x4E);
  serial.WriteRegisterSelect(kMode);
  serial.WriteData(0, 0x3E);
  serial.WriteRegisterSelect(kCommand);
  serial.WriteData(0, 0x11);
}

TEST(SimulatedHardwareTest, BuildSetsTheRotorUpAndSaysWhereBytesGo) {
  TempDir dir;
  VirtualClock clock;
  SimOptions o;
  o.port_a = dir.path() + "/port-a";
  o.azimuth_speed = 12.5;
  o.elevation_pot_low = 20;
  o.elevation_pot_high = 230;
  MemoryLogger log;
  SimulatedHardware hw(&clock);
  ASSERT_TRUE(hw.Build(o, clock, 0x3E0, log).ok());
  ASSERT_NE(hw.board, nullptr);
  const sim::AxisConfig az = hw.board->rotor().config(sim::Axis::kAzimuth);
  const sim::AxisConfig el = hw.board->rotor().config(sim::Axis::kElevation);
  EXPECT_EQ(az.speed_deg_per_s, 12.5);
  EXPECT_EQ(el.pot_low_count, 20);
  EXPECT_EQ(el.pot_high_count, 230);
  // The pot's ends are the mechanical stops.
  EXPECT_EQ(el.pot_low_deg, el.stop_low_deg);
  EXPECT_EQ(el.pot_high_deg, el.stop_high_deg);
  ASSERT_EQ(log.lines.size(), 2u);
  EXPECT_EQ(log.lines[0], "simulated Port A writes to " + hw.sinks[0]->description());
  EXPECT_EQ(log.lines[1], "simulated UARTs take one character time of their line per byte");
  EXPECT_EQ(hw.sinks[1], nullptr);
}

TEST(SimulatedHardwareTest, ASinkThatCannotOpenFailsTheBuild) {
  VirtualClock clock;
  SimOptions o;
  o.port_b = "/nonexistent-directory/port-b";
  MemoryLogger log;
  SimulatedHardware hw(&clock);
  const Status s = hw.Build(o, clock, 0x3E0, log);
  EXPECT_FALSE(s.ok());
  EXPECT_EQ(hw.board, nullptr);
}

// A one-off driver that sends one byte on Port A for every radio command,
// and takes a character time of virtual time doing so.
class OneBytePerCommand : public DriverPort {
 public:
  OneBytePerCommand(sim::SimulatedSerial& serial, VirtualClock& clock)
      : serial_(serial), clock_(clock) {}
  std::uint16_t RotorMessage(std::uint16_t, std::intptr_t, std::intptr_t) override { return 0; }
  std::int16_t RadioMessage(std::uint16_t, std::intptr_t, std::intptr_t, std::uint16_t) override {
    serial_.WriteRegisterSelect(kData);
    serial_.WriteData(0, 'x');
    clock_.Elapse(2000);  // the byte's time has passed, but nothing read the UART since
    return 0;
  }
  std::int32_t DriverProc(std::uint16_t, std::intptr_t, std::intptr_t) override { return 0; }

 private:
  sim::SimulatedSerial& serial_;
  VirtualClock& clock_;
};

// A radio command's last byte is still in the UART when the driver
// returns; through the wire-timed port it reaches the sink before the
// command's reply does. Without it, it would wait for the next command.
TEST(SimulatedHardwareTest, ARadioCommandReturnsWithItsLastByteDelivered) {
  TempDir dir;
  VirtualClock clock;
  SimOptions o;
  o.port_a = dir.path() + "/port-a";
  MemoryLogger log;
  SimulatedHardware hw(&clock);
  ASSERT_TRUE(hw.Build(o, clock, 0x3E0, log).ok());
  ProgramPortA(hw.serial);
  OneBytePerCommand driver(hw.serial, clock);

  driver.RadioMessage(0, 0, 0, 0);
  EXPECT_EQ(hw.serial.delivered(0), 0);

  WireTimedDriverPort wire(driver, hw);
  wire.RadioMessage(0, 0, 0, 0);
  EXPECT_EQ(hw.serial.delivered(0), 2);
  EXPECT_EQ(ReadFile(o.port_a), "xx");
  EXPECT_NE(hw.Summary().find("port_a_bytes=2 port_a_overruns=0"), std::string::npos)
      << hw.Summary();
}

}  // namespace
}  // namespace zazo::zazod
