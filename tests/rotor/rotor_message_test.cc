/*
 * Drives the rotor through RotorMessage, the single entry point that takes a device, a message
 * number and two integer parameters, and checks both the returned word and the state left in the
 * Driver. The fixture joins the driver to a fake board and a virtual clock: a test sets readings
 * and advances time, which lets the control loop refresh the position that later messages report.
 * Apart from the test of the state before it, EnableRotor comes first.
 */
#include "rotor/rotor_message.h"

#include <gtest/gtest.h>

#include <cstdint>

#include "board/control_latch.h"
#include "driver/driver.h"
#include "rotor/control_loop.h"
#include "support/fake_rotor_board.h"
#include "support/rotor_printing.h"
#include "support/virtual_clock.h"
#include "zazo/zazo.h"

namespace zazo {
namespace {

class RotorMessageTest : public ::testing::Test {
 protected:
  // The driver keeps pointers to the board and the clock, so both are declared before d: they are
  // built first and destroyed after it.
  RotorMessageTest() : d(Platform{&board, &clock, &clock, nullptr, nullptr, nullptr}) {}

  // The device comes last so that it can default to 0, the only one accepted in these tests. The
  // parameters carry either plain numbers or addresses cast to integers.
  std::uint16_t Send(std::uint16_t message, std::intptr_t p1 = 0, std::intptr_t p2 = 0,
                     std::uint16_t device = 0) {
    return RotorMessage(d, device, message, p1, p2);
  }
  // Starts from -1, so a coordinate that the message did not write shows up in a comparison.
  RotorPosition Position() {
    RotorPosition p{-1, -1};
    Send(ROTOR_GET_POSITION, reinterpret_cast<std::intptr_t>(&p.azimuth),
         reinterpret_cast<std::intptr_t>(&p.elevation));
    return p;
  }
  // The readings are set before time moves, so timers that fire during the advance already see
  // them.
  void Tick(std::uint8_t az, std::uint8_t el, std::int64_t ms = 1000) {
    board.azimuth = az;
    board.elevation = el;
    clock.Advance(ms);
  }

  testing::VirtualClock clock;
  testing::FakeRotorBoard board;
  Driver d;
};

TEST_F(RotorMessageTest, FixedResults) {
  EnableRotor(d);
  struct Case {
    std::uint16_t device, message, want;
  };
  const Case cases[] = {
      {0, ROTOR_QUERY, 1}, {1, ROTOR_QUERY, 2}, {0xFFFF, ROTOR_SET_TARGET, 2},
      {0, 0, 11},          {0, 6, 11},          {0, 0xFFFF, 11},
      {7, 0, 2},  // the device is checked before the message
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Send(c.message, 0, 0, c.device), c.want) << c.device << "/" << c.message;
  }
  // None of them changed anything.
  EXPECT_EQ(d.rotor.target, (RotorPosition{0, 0}));
  EXPECT_EQ(d.rotor.tracking, 0);
  EXPECT_EQ(board.relays(), 0);
}

// The addresses are valid here, so only the device check can keep the two 77s in place.
TEST_F(RotorMessageTest, BadDeviceTouchesNothingEvenForPositions) {
  EnableRotor(d);
  std::int16_t az = 77, el = 77;
  EXPECT_EQ(RotorMessage(d, 1, ROTOR_GET_POSITION, reinterpret_cast<std::intptr_t>(&az),
                         reinterpret_cast<std::intptr_t>(&el)),
            2);
  EXPECT_EQ(az, 77);
  EXPECT_EQ(el, 77);
}

TEST_F(RotorMessageTest, SetTargetUsesTheLow16BitsAsSignedDegrees) {
  EnableRotor(d);
  Tick(128, 0);
  struct Case {
    std::intptr_t p1, p2;
    RotorPosition target;
  };
  // 0x0001010E keeps 0x010E, which is 270; 0xFFA6 is -90 as a signed 16-bit number. The higher
  // bits are dropped, also beyond 32.
  const Case cases[] = {
      {0x0001010E, 45, {270, 45}},
      {0xFFA6, 45, {-90, 45}},
      {static_cast<std::intptr_t>(0x7FFF0000FFA6),
       static_cast<std::intptr_t>(0x12340000002D),
       {-90, 45}},
      {-90, -1, {-90, -1}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Send(ROTOR_SET_TARGET, c.p1, c.p2), 0);
    EXPECT_EQ(d.rotor.target, c.target);
    EXPECT_EQ(d.rotor.raw_target.azimuth, 64);  // -90 and 270 aim at the same count
  }
}

TEST_F(RotorMessageTest, TrackingMessagesReturnZeroAndCopyThePosition) {
  EnableRotor(d);
  Tick(100, 100);
  EXPECT_EQ(Send(ROTOR_START_TRACKING), 0);
  EXPECT_EQ(d.rotor.target, (RotorPosition{320, 70}));
  EXPECT_EQ(Position(), (RotorPosition{320, 70}));
  // The axes are idle while tracking, so the position stays at the copied target and the new
  // reading of 110 does not show.
  Tick(110, 110, 250);
  EXPECT_EQ(Send(ROTOR_START_TRACKING), 0);  // again while tracking: copies again
  EXPECT_EQ(d.rotor.target, (RotorPosition{320, 70}));
  // Tracking is switched off by hand for one tick so that the position follows the reading: 110
  // becomes (334, 77). It is set again before the message, which must copy that position while
  // tracking is on.
  d.rotor.tracking = 0;
  Tick(110, 110, 250);
  d.rotor.tracking = 1;
  EXPECT_EQ(Send(ROTOR_START_TRACKING), 0);
  EXPECT_EQ(d.rotor.target, (RotorPosition{334, 77}));
  EXPECT_EQ(Send(ROTOR_STOP_TRACKING), 0);
  EXPECT_EQ(d.rotor.tracking, 0);
  EXPECT_NE(d.rotor.park_timer, 0);
}

TEST_F(RotorMessageTest, WhileTrackingIdleAxesReportTheLastTarget) {
  EnableRotor(d);
  Tick(128, 64);  // (0, 45)
  Send(ROTOR_START_TRACKING);
  Tick(128, 64, 250);
  EXPECT_EQ(Position(), (RotorPosition{0, 45}));  // the copied position
  // The new target is 0 counts away in azimuth (128) and 1 in elevation (65 against 64), below the
  // default dead bands of 3 and 2.
  Send(ROTOR_SET_TARGET, 1, 46);                  // both within the dead bands
  EXPECT_EQ(board.relays(), 0);
  Tick(128, 64, 250);
  EXPECT_EQ(Position(), (RotorPosition{1, 46}));  // the target last sent
}

TEST_F(RotorMessageTest, StatusWordFromSetTargetAndGetPosition) {
  EnableRotor(d);
  Tick(128, 0);
  const std::uint16_t cases[] = {0, STALL_AZIM, STALL_AZIM | STALL_ELEV, STALL_ELEV};
  for (std::uint16_t status : cases) {
    // Set directly, with no time passing before the messages, so the control loop cannot change it
    // in between.
    d.rotor.rotor_status = status;
    EXPECT_EQ(Send(ROTOR_SET_TARGET, 0, 0), status);
    std::int16_t az, el;
    EXPECT_EQ(Send(ROTOR_GET_POSITION, reinterpret_cast<std::intptr_t>(&az),
                   reinterpret_cast<std::intptr_t>(&el)),
              status);
  }
  EXPECT_EQ(Send(ROTOR_STOP_TRACKING), 0);  // which clears the stall bits
  // The loop ended with STALL_ELEV set, so a 0 here shows that the stop cleared it.
  EXPECT_EQ(Send(ROTOR_SET_TARGET, 0, 0), 0);
}

TEST_F(RotorMessageTest, GetPositionSkipsANullAddress) {
  EnableRotor(d);
  Tick(100, 100);
  std::int16_t el = 0;
  EXPECT_EQ(Send(ROTOR_GET_POSITION, 0, reinterpret_cast<std::intptr_t>(&el)), 0);
  EXPECT_EQ(el, 70);
}

// Without EnableRotor the messages still answer with their normal results, but no relay moves and,
// unlike after an enable, the stop leaves no park timer running.
TEST_F(RotorMessageTest, BeforeTheFirstEnable) {
  EXPECT_EQ(Send(ROTOR_QUERY), 1);
  EXPECT_EQ(Send(ROTOR_SET_TARGET, 270, 45), 0);
  EXPECT_EQ(Send(ROTOR_START_TRACKING), 0);
  EXPECT_EQ(Position(), (RotorPosition{0, 0}));
  EXPECT_EQ(Send(ROTOR_STOP_TRACKING), 0);
  EXPECT_TRUE(clock.live_timers().empty());
  EXPECT_EQ(board.relays(), 0);
}

}  // namespace
}  // namespace zazo
