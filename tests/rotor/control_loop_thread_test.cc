// The tick on a timer thread of its own against a host thread hammering
// ROTORMESSAGE: run under ThreadSanitizer (preset tsan) this shows the gate
// covers everything the two share.
//
// The host's real timer thread is not in the tree yet, so the test brings a
// small one: a std::thread that ticks a fast virtual clock and runs due
// callbacks under a recursive-mutex gate, never nested, with the same
// promises as the TimerService contract.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

#include "driver/driver.h"
#include "rotor/control_loop.h"
#include "rotor/rotor_message.h"
#include "sim/simulated_board.h"
#include "zazo/zazo.h"

namespace zazo {
namespace {

class ThreadedTimers : public InterruptGate, public TimerService, public Clock {
 public:
  // Every round of the timer thread moves virtual time on by `step_us`.
  explicit ThreadedTimers(std::int64_t step_us) : step_us_(step_us) {
    thread_ = std::thread([this] { Run(); });
  }
  ~ThreadedTimers() override {
    stop_ = true;
    thread_.join();
  }

  void Disable() override { gate_.lock(); }
  void Enable() override { gate_.unlock(); }

  std::uint16_t TimeBeginPeriod(std::uint16_t) override {
    ++periods_;
    return 0;
  }
  std::uint16_t TimeEndPeriod(std::uint16_t) override {
    --periods_;
    return 0;
  }
  std::uint16_t TimeSetEvent(std::uint16_t delay_ms, std::uint16_t, TimerCallback* callback,
                             std::uint32_t user, TimerKind kind) override {
    std::lock_guard<std::mutex> list(list_mu_);
    const std::uint16_t id = next_id_++;
    timers_.push_back({id, delay_ms, callback, user, kind, now_us_ + delay_ms * 1000});
    return id;
  }
  // Takes the gate, so a callback cannot be running or start until the
  // timer is gone.
  void TimeKillEvent(std::uint16_t id) override {
    std::lock_guard<std::recursive_mutex> gate(gate_);
    std::lock_guard<std::mutex> list(list_mu_);
    std::erase_if(timers_, [id](const Timer& t) { return t.id == id; });
  }

  std::int64_t NowMicros() const override { return now_us_; }

  int periods() const { return periods_; }
  std::int64_t callbacks() const { return callbacks_; }
  std::size_t live() {
    std::lock_guard<std::mutex> list(list_mu_);
    return timers_.size();
  }

 private:
  struct Timer {
    std::uint16_t id;
    std::uint16_t delay_ms;
    TimerCallback* callback;
    std::uint32_t user;
    TimerKind kind;
    std::int64_t due_us;
  };

  void Run() {
    while (!stop_) {
      {
        std::lock_guard<std::recursive_mutex> gate(gate_);
        now_us_ += step_us_;
        // One due callback at a time; each may kill or start timers.
        for (;;) {
          Timer fired{};
          {
            std::lock_guard<std::mutex> list(list_mu_);
            auto due = std::find_if(timers_.begin(), timers_.end(),
                                    [this](const Timer& t) { return t.due_us <= now_us_; });
            if (due == timers_.end()) break;
            fired = *due;
            if (due->kind == TimerKind::kOneShot) {
              timers_.erase(due);
            } else {
              due->due_us += std::max<std::int64_t>(due->delay_ms, 1) * 1000;
            }
          }
          ++callbacks_;
          fired.callback->OnTimer(fired.id, 0, fired.user, 0, 0);
        }
      }
      std::this_thread::yield();
    }
  }

  const std::int64_t step_us_;
  std::recursive_mutex gate_;
  std::mutex list_mu_;
  std::vector<Timer> timers_;
  std::uint16_t next_id_ = 1;
  std::atomic<std::int64_t> now_us_{0};
  std::atomic<std::int64_t> callbacks_{0};
  std::atomic<int> periods_{0};
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

TEST(ControlLoopThreads, TickOnItsOwnThreadAgainstAHammeringHost) {
  ThreadedTimers timers(/*step_us=*/50'000);  // a 250 ms tick every five rounds
  sim::SimulatedBoard board(timers);
  Driver d(Platform{&board, &timers, &timers, nullptr, nullptr, nullptr});
  {
    // The simulated world is set up under the gate, like every board access.
    GateLock lock(timers);
    board.rotor().SetNoise(true, 99);
    board.rotor().SetSpeed(sim::Axis::kAzimuth, 60);
  }
  EnableRotor(d);

  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  int bad_status = 0, bad_azimuth = 0;
  std::int64_t messages = 0;
  for (int i = 0;
       (i < 20000 || timers.callbacks() < 500) && std::chrono::steady_clock::now() < deadline;
       ++i) {
    std::int16_t az = -1, el = -1;
    std::uint16_t status = 0;
    switch (i % 50) {
      case 0:
        RotorMessage(d, 0, ROTOR_START_TRACKING, 0, 0);
        break;
      case 37:
        RotorMessage(d, 0, ROTOR_STOP_TRACKING, 0, 0);
        break;
      case 45:
        d.calibration.ParkTime = static_cast<std::int16_t>(i % 3 - 1);  // parks at once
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
    bad_status += (status & ~(STALL_AZIM | STALL_ELEV)) != 0 ? 1 : 0;
    ++messages;
  }
  EXPECT_GE(messages, 20000);
  EXPECT_GE(timers.callbacks(), 500);
  EXPECT_EQ(bad_status, 0);
  EXPECT_EQ(bad_azimuth, 0);

  DisableRotor(d);
  const std::int64_t after_disable = timers.callbacks();
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(timers.callbacks(), after_disable);  // no callback after the kill
  EXPECT_EQ(timers.live(), 0u);
  EXPECT_EQ(timers.periods(), 0);
  GateLock lock(timers);
  EXPECT_EQ(board.rotor().latch() & 0x8F, 0);
}

}  // namespace
}  // namespace zazo
