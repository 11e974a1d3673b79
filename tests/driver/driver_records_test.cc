#include <gtest/gtest.h>

#include "driver/driver.h"

namespace zazo {
namespace {

// The records a Driver starts with are the settings' defaults, so a driver
// that never read a file behaves as a fresh install.
TEST(DriverRecords, StartWithDefaults) {
  Driver d{Platform{}};
  EXPECT_EQ(d.board.port_base, 0x3E0);
  EXPECT_EQ(d.rotor.calibration.AzimDecRt, 255);
  EXPECT_EQ(d.board.port_a.Baud, 4800);
  EXPECT_STREQ(d.radio.slots[3].name, "None");
  EXPECT_EQ(d.board.control_latch, 0);
}

}  // namespace
}  // namespace zazo
