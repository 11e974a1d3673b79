/*
 * Checks how the simulated board maps port accesses to the latch, the A/D and the serial side, and
 * that the driver's own conversion code works against it. A recording stub stands in for the
 * serial side in the first test, so the order and values of forwarded accesses can be compared as
 * text. The last test runs a real Driver with the board as its ports and one virtual clock as both
 * gate and timers.
 */
#include "sim/simulated_board.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "board/control_latch.h"
#include "driver/driver.h"
#include "support/virtual_clock.h"

namespace zazo::sim {
namespace {

// Records what reaches the serial side, in order.
struct RecordingSerial : SerialSide {
  void WriteRegisterSelect(std::uint8_t v) override { log.push_back("sel " + std::to_string(v)); }
  std::uint8_t ReadData(int c) override {
    log.push_back("read " + std::to_string(c));
    // The value depends on the controller, so a read answered by the wrong one shows up.
    return static_cast<std::uint8_t>(0x50 + c);
  }
  void WriteData(int c, std::uint8_t v) override {
    log.push_back("write " + std::to_string(c) + " " + std::to_string(v));
  }
  std::vector<std::string> log;
};

TEST(SimulatedBoard, DecodesFourPortsAndForwardsTheSerialOnes) {
  testing::VirtualClock clock;
  RecordingSerial serial;
  SimulatedBoard board(clock, &serial, 0x300);
  board.WritePort(0x301, 3);
  board.WritePort(0x302, 0x41);
  board.WritePort(0x303, 0x42);
  EXPECT_EQ(board.ReadPort(0x302), 0x50);
  EXPECT_EQ(board.ReadPort(0x303), 0x51);
  board.ReadPort(0x301);  // the A/D's data, not the serial side's
  EXPECT_EQ(serial.log,
            (std::vector<std::string>{"sel 3", "write 0 65", "write 1 66", "read 0", "read 1"}));
  board.WritePort(0x300, 0x84);
  EXPECT_EQ(board.rotor().latch(), 0x84);
  // Outside the four ports: an empty bus.
  for (std::uint16_t port : {0x2FF, 0x304, 0x3E0, 0x0000}) {
    // Four ports, each read once and written once, make the 8 stray accesses expected below.
    EXPECT_EQ(board.ReadPort(port), 0xFF);
    board.WritePort(port, 0x00);
  }
  EXPECT_EQ(board.rotor().latch(), 0x84);
  EXPECT_EQ(board.stray_accesses(), 8);
  EXPECT_EQ(serial.log.size(), 5u);
}

TEST(SimulatedBoard, WithoutASerialSideTheSerialPortsAreEmpty) {
  testing::VirtualClock clock;
  SimulatedBoard board(clock);
  EXPECT_EQ(board.base(), 0x3E0);
  board.WritePort(0x3E1, 1);
  board.WritePort(0x3E2, 1);
  // These ports belong to the board even with nothing behind them, so they read 0xFF without being
  // counted as stray.
  EXPECT_EQ(board.ReadPort(0x3E2), 0xFF);
  EXPECT_EQ(board.ReadPort(0x3E3), 0xFF);
  EXPECT_EQ(board.stray_accesses(), 0);
}

TEST(SimulatedBoard, TheDriversConversionReadsTheTruePots) {
  testing::VirtualClock clock;
  SimulatedBoard board(clock);
  Driver d(Platform{&board, &clock, &clock, nullptr, nullptr, nullptr});
  board.rotor().SetAngle(Axis::kAzimuth, 90);
  board.rotor().SetAngle(Axis::kElevation, 180);
  // The conversions here run with the gate closed, and it is opened again before time advances.
  clock.Disable();
  RotorPosition raw = ReadRotorAdc(d);
  EXPECT_EQ(raw, (RotorPosition{64, 255}));
  StartAzimuth(d, kLatchAzRight);
  clock.Enable();
  clock.Advance(10000);
  // 10 s at 6 degrees a second take 90 to 150, which reads 150 / 360 * 255 = 106.25.
  EXPECT_DOUBLE_EQ(board.rotor().angle(Axis::kAzimuth), 150);
  clock.Disable();
  raw = ReadRotorAdc(d);  // a conversion leaves the relay on
  clock.Enable();
  EXPECT_EQ(raw.azimuth, 106);  // 106.25
  EXPECT_EQ(board.rotor().latch() & 0x84, 0x84);
  board.rotor().SetAdcNeverReady(true);
  clock.Disable();
  raw = ReadRotorAdc(d);  // abandoned after the bounded polls, read anyway
  clock.Enable();
  EXPECT_EQ(raw.elevation, 255);
}

}  // namespace
}  // namespace zazo::sim
