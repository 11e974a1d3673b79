/*
 * Checks thread names on live threads: one thread names itself and reads the name back, and the
 * timer thread is asked for its name from inside a callback.
 */
#include "host/linux/thread_name.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

#include "host/linux/timer_thread.h"

namespace zazo {
namespace {

TEST(ThreadNameTest, NamesTheCallingThreadUpToWhatTheKernelKeeps) {
  std::string seen;
  std::thread t([&] {
    NameThisThread("zazod-net-12");
    seen = ThisThreadName();
    // Linux keeps 16 bytes with the closing NUL, so 15 characters survive: "a-name-longer-t".
    NameThisThread("a-name-longer-than-fifteen");
    seen += "|" + ThisThreadName();
  });
  t.join();
  EXPECT_EQ(seen, "zazod-net-12|a-name-longer-t");
  EXPECT_EQ(NetworkThreadName(3), "zazod-net-3");
}

// The tick runs on a thread that says what it is.
TEST(ThreadNameTest, TheTimerThreadIsTheTick) {
  struct Probe final : TimerCallback {
    void OnTimer(std::uint16_t, std::uint16_t, std::uint32_t, std::uint32_t,
                 std::uint32_t) override {
      name = ThisThreadName();
      // Stored last with release: the acquire load in the wait loop then makes the plain string
      // safe to read.
      ran.store(true, std::memory_order_release);
    }
    std::string name;
    std::atomic<bool> ran{false};
  } probe;
  TimerThread timers(false);
  ASSERT_NE(timers.TimeSetEvent(1, 1, &probe, 0, TimerKind::kOneShot), 0);
  while (!probe.ran.load(std::memory_order_acquire)) std::this_thread::yield();
  EXPECT_EQ(probe.name, "zazod-tick");
}

}  // namespace
}  // namespace zazo
