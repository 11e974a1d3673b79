// The tick on the host's real timer thread against a host thread hammering
// ROTORMESSAGE: run under ThreadSanitizer (preset tsan) this shows the gate
// covers everything the two share. Besides the driver's own 250 ms and
// 1000 ms ticks, a 1 ms periodic timer delivers extra ticks to the same
// driver. The two threads are made to meet, not left to: every so often
// the host enters the gate, waits there until a tick's turn waits for it,
// and sends its message with the tick at the door, which then runs right
// after. The run is a count of messages and meetings, not a time.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>

#include "driver/driver.h"
#include "host/linux/timer_thread.h"
#include "rotor/control_loop.h"
#include "rotor/rotor_message.h"
#include "sim/simulated_board.h"
#include "zazo/zazo.h"

namespace zazo {
namespace {

TEST(ControlLoopThreads, TickOnItsOwnThreadAgainstAHammeringHost) {
  TimerThread timers;
  sim::SimulatedBoard board(timers);
  Driver d(Platform{&board, &timers, &timers, nullptr, nullptr, nullptr});
  {
    // The simulated world is set up under the gate, like every board access.
    GateLock lock(timers);
    board.rotor().SetNoise(true, 99);
    board.rotor().SetSpeed(sim::Axis::kAzimuth, 600);
    board.rotor().SetSpeed(sim::Axis::kElevation, 300);
  }
  EnableRotor(d);
  std::atomic<std::int64_t> fast_ticks{0};
  struct FastTick : TimerCallback {
    FastTick(Driver& driver, std::atomic<std::int64_t>& n) : d(driver), count(n) {}
    void OnTimer(std::uint16_t id, std::uint16_t message, std::uint32_t, std::uint32_t dw1,
                 std::uint32_t dw2) override {
      ++count;
      d.OnTimer(id, message, kTickUser, dw1, dw2);
    }
    Driver& d;
    std::atomic<std::int64_t>& count;
  } fast(d, fast_ticks);
  const std::uint16_t fast_timer = timers.TimeSetEvent(1, 1, &fast, 0, TimerKind::kPeriodic);
  ASSERT_NE(fast_timer, 0);

  constexpr int kMessages = 20000;
  constexpr int kMeetEvery = 40;
  int bad_status = 0, bad_azimuth = 0, meetings = 0;
  std::int64_t messages = 0;
  for (int i = 0; i < kMessages; ++i) {
    std::int16_t az = -1, el = -1;
    std::uint16_t status = 0;
    const bool meet = i % kMeetEvery == 1;
    if (meet) {
      timers.Disable();
      // A turn of one of the driver's timers (the 1 ms tick, its own tick
      // or its park) now waits for the gate: none can pass while the host
      // holds it.
      if (timers.AwaitProgress([](const TimerThread::Progress& p) { return p.at_gate; })) {
        ++meetings;
      }
    }
    switch (i % 50) {
      case 0:
        RotorMessage(d, 0, ROTOR_START_TRACKING, 0, 0);
        break;
      case 37:
        RotorMessage(d, 0, ROTOR_STOP_TRACKING, 0, 0);
        break;
      case 45:
        d.rotor.calibration.ParkTime = static_cast<std::int16_t>(i % 3 - 1);  // parks at once
        break;
      default:
        if (i % 2 == 0) {
          status = RotorMessage(d, 0, ROTOR_SET_TARGET, (i * 7) % 360, (i / 3) % 90);
        } else {
          status = RotorMessage(d, 0, ROTOR_GET_POSITION, reinterpret_cast<std::intptr_t>(&az),
                                reinterpret_cast<std::intptr_t>(&el));
          bad_azimuth += (az < 0 || az > 359) ? 1 : 0;
        }
    }
    if (meet) timers.Enable();  // the waiting tick runs now
    bad_status += (status & ~(STALL_AZIM | STALL_ELEV)) != 0 ? 1 : 0;
    ++messages;
  }
  EXPECT_EQ(messages, kMessages);
  EXPECT_EQ(meetings, kMessages / kMeetEvery);
  EXPECT_GT(fast_ticks, 0);
  EXPECT_EQ(bad_status, 0);
  EXPECT_EQ(bad_azimuth, 0);

  timers.TimeKillEvent(fast_timer);
  const std::int64_t after_kill = fast_ticks;
  DisableRotor(d);
  // A one-shot set now falls due after any turn the killed timer could
  // still have had: once it has called back, a late tick would have come.
  struct Last : TimerCallback {
    void OnTimer(std::uint16_t, std::uint16_t, std::uint32_t, std::uint32_t,
                 std::uint32_t) override {
      done = true;
    }
    std::atomic<bool> done{false};
  } last;
  ASSERT_NE(timers.TimeSetEvent(1, 1, &last, 0, TimerKind::kOneShot), 0);
  ASSERT_TRUE(timers.AwaitProgress(
      [&](const TimerThread::Progress& p) { return last.done.load() && p.calling == 0; }));
  EXPECT_EQ(fast_ticks, after_kill);  // no callback after the kill
  EXPECT_EQ(timers.live_timers(), 0);
  EXPECT_EQ(timers.period_depth(), 0);
  GateLock lock(timers);
  EXPECT_EQ(board.rotor().latch() & 0x8F, 0);
}

}  // namespace
}  // namespace zazo
