// Lateness of the rotor's tick schedule on the host's real timer thread,
// with every core kept busy: one spinning thread per core (at normal
// priority, so the timer thread competes for the processor as it would on a
// loaded machine) for the length of the run, stopped at the end.
//
//   timer_lateness [--ticks N] [--period-ms P] [--busy-threads K]
//
// The timer is periodic at P ms. A callback's lateness is its distance past
// its due time on the ideal schedule (set time + k * P); a period the timer
// thread skipped because it fell behind counts as missed. Prints one JSON
// object: ticks, missed, p50/p99/worst lateness in microseconds.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "host/linux/timer_thread.h"
#include "platform/timer_service.h"

namespace {

using SteadyClock = std::chrono::steady_clock;

std::atomic<std::uint64_t> spin_result{0};

class Recorder : public zazo::TimerCallback {
 public:
  Recorder(std::chrono::milliseconds period, int ticks) : period_(period), wanted_(ticks) {
    lateness_us_.reserve(static_cast<std::size_t>(ticks));
  }
  void Arm(SteadyClock::time_point set_at) { next_due_ = set_at + period_; }

  void OnTimer(std::uint16_t, std::uint16_t, std::uint32_t, std::uint32_t, std::uint32_t) override {
    const auto now = SteadyClock::now();
    std::lock_guard<std::mutex> lock(mu_);
    if (static_cast<int>(lateness_us_.size()) >= wanted_) return;
    auto late = now - next_due_;
    if (late < SteadyClock::duration::zero()) late = SteadyClock::duration::zero();
    lateness_us_.push_back(std::chrono::duration_cast<std::chrono::microseconds>(late).count());
    // The timer thread skips the periods it has wholly missed and starts a
    // new phase from this callback; follow it.
    if (late >= period_) {
      missed_ += late / period_;
      next_due_ = now + period_;
    } else {
      next_due_ += period_;
    }
    if (static_cast<int>(lateness_us_.size()) >= wanted_) done_.notify_all();
  }

  void Wait() {
    std::unique_lock<std::mutex> lock(mu_);
    done_.wait(lock, [&] { return static_cast<int>(lateness_us_.size()) >= wanted_; });
  }
  std::vector<std::int64_t> lateness_us() {
    std::lock_guard<std::mutex> lock(mu_);
    return lateness_us_;
  }
  std::int64_t missed() {
    std::lock_guard<std::mutex> lock(mu_);
    return missed_;
  }

 private:
  const std::chrono::milliseconds period_;
  const int wanted_;
  std::mutex mu_;
  std::condition_variable done_;
  SteadyClock::time_point next_due_;
  std::vector<std::int64_t> lateness_us_;
  std::int64_t missed_ = 0;
};

std::int64_t Percentile(const std::vector<std::int64_t>& sorted, double p) {
  if (sorted.empty()) return 0;
  return sorted[std::min(sorted.size() - 1,
                         static_cast<std::size_t>(p * static_cast<double>(sorted.size())))];
}

}  // namespace

int main(int argc, char** argv) {
  int ticks = 40;
  int period_ms = 250;
  int busy = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
  for (int i = 1; i + 1 < argc; i += 2) {
    if (std::strcmp(argv[i], "--ticks") == 0) {
      ticks = std::atoi(argv[i + 1]);
    } else if (std::strcmp(argv[i], "--period-ms") == 0) {
      period_ms = std::atoi(argv[i + 1]);
    } else if (std::strcmp(argv[i], "--busy-threads") == 0) {
      busy = std::atoi(argv[i + 1]);
    } else {
      std::fprintf(stderr, "timer_lateness: unknown option %s\n", argv[i]);
      return 2;
    }
  }
  if (ticks < 1 || ticks > 10000 || period_ms < 1 || period_ms > 10000 || busy < 0 || busy > 1024) {
    std::fprintf(stderr, "timer_lateness: bad --ticks, --period-ms or --busy-threads\n");
    return 2;
  }

  // The load: spinning threads, bounded by the run (and a hard stop well past
  // its expected length, should the timer never deliver).
  std::atomic<bool> stop{false};
  const auto hard_stop = SteadyClock::now() + std::chrono::milliseconds(period_ms) * ticks * 4 +
                         std::chrono::seconds(5);
  std::vector<std::thread> spinners;
  for (int i = 0; i < busy; ++i) {
    spinners.emplace_back([&] {
      std::uint64_t x = 0;
      while (!stop.load(std::memory_order_relaxed) && SteadyClock::now() < hard_stop) {
        for (int k = 0; k < 10000; ++k) x = x * 6364136223846793005ull + 1442695040888963407ull;
      }
      spin_result.store(x, std::memory_order_relaxed);  // keeps the loop's work observable
    });
  }

  Recorder recorder(std::chrono::milliseconds(period_ms), ticks);
  std::vector<std::int64_t> lateness;
  std::int64_t missed = 0;
  {
    zazo::TimerThread timers;
    timers.TimeBeginPeriod(1);
    recorder.Arm(SteadyClock::now());
    const std::uint16_t id = timers.TimeSetEvent(static_cast<std::uint16_t>(period_ms), 1,
                                                 &recorder, 0, zazo::TimerKind::kPeriodic);
    if (id == 0) {
      std::fprintf(stderr, "timer_lateness: the timer thread refused the timer\n");
      stop = true;
      for (std::thread& t : spinners) t.join();
      return 1;
    }
    recorder.Wait();
    timers.TimeKillEvent(id);
    timers.TimeEndPeriod(1);
    lateness = recorder.lateness_us();
    missed = recorder.missed();
  }
  stop = true;
  for (std::thread& t : spinners) t.join();

  std::sort(lateness.begin(), lateness.end());
  std::printf(
      "{\"ticks\": %zu, \"period_ms\": %d, \"busy_threads\": %d, \"missed\": %lld, "
      "\"p50_us\": %lld, \"p99_us\": %lld, \"worst_us\": %lld}\n",
      lateness.size(), period_ms, busy, static_cast<long long>(missed),
      static_cast<long long>(Percentile(lateness, 0.50)),
      static_cast<long long>(Percentile(lateness, 0.99)),
      static_cast<long long>(lateness.empty() ? 0 : lateness.back()));
  return 0;
}
