// After enable, ticks and rotor messages allocate nothing.
#include <gtest/gtest.h>

#include <cstdint>

#include "driver/driver.h"
#include "rotor/control_loop.h"
#include "rotor/rotor_message.h"
#include "sim/simulated_board.h"
#include "support/allocation_counter.h"
#include "support/virtual_clock.h"
#include "zazo/zazo.h"

namespace zazo {
namespace {

TEST(ControlLoopAllocation, TicksAndMessagesAllocateNothingAfterEnable) {
  testing::VirtualClock clock;
  sim::SimulatedBoard board(clock);
  board.rotor().SetNoise(true, 3);
  Driver d(Platform{&board, &clock, &clock, nullptr, nullptr, nullptr});
  EnableRotor(d);
  // The virtual clock keeps its timers in a vector; one round of every
  // timer the loop makes lets it reach its working size before counting.
  RotorMessage(d, 0, ROTOR_START_TRACKING, 0, 0);
  RotorMessage(d, 0, ROTOR_STOP_TRACKING, 0, 0);
  RotorMessage(d, 0, ROTOR_START_TRACKING, 0, 0);

  testing::AllocationCounter counter;
  std::int16_t az = 0, el = 0;
  const auto az_place = reinterpret_cast<std::intptr_t>(&az);
  const auto el_place = reinterpret_cast<std::intptr_t>(&el);
  for (int pass = 0; pass < 3; ++pass) {
    RotorMessage(d, 0, ROTOR_START_TRACKING, 0, 0);
    for (int i = 0; i < 40; ++i) {
      RotorMessage(d, 0, ROTOR_SET_TARGET, 100 + 5 * i, 10 + i);
      clock.Advance(250);
      RotorMessage(d, 0, ROTOR_GET_POSITION, az_place, el_place);
    }
    RotorMessage(d, 0, ROTOR_QUERY, 0, 0);
    RotorMessage(d, 0, 9, 0, 0);
    RotorMessage(d, 0, ROTOR_STOP_TRACKING, 0, 0);
    clock.Advance(120000);                         // the park, and the drive there
    RotorMessage(d, 0, ROTOR_SET_TARGET, 0, 250);  // an unreachable elevation: a stall
    clock.Advance(90000);
  }
  const int callbacks = clock.callbacks_run();
  EXPECT_EQ(counter.count(), 0u);
  EXPECT_GT(callbacks, 700);  // the loop did run
  EXPECT_EQ(RotorMessage(d, 0, ROTOR_GET_POSITION, az_place, el_place) & STALL_ELEV, STALL_ELEV);

  // The counter does see an allocation on this thread.
  testing::AllocationCounter probe;
  // (A direct call: a new-expression whose result is unused may be elided.)
  void* volatile p = ::operator new(16);
  ::operator delete(p);
  EXPECT_EQ(probe.count(), 1u);
}

}  // namespace
}  // namespace zazo
