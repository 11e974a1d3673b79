// Time and heap allocations of one rotor tick.
//
//   rotor_tick_bench                      Google Benchmark table
//   rotor_tick_bench --run-ticks=N [sim|ready]
//                                         just N ticks, for bench/callgrind-tick
//
// "sim" ticks on the simulated board with the rotor driving back and forth
// (the board's model is part of the cost); "ready" on a board whose A/D is
// always ready and whose ports do nothing else (the driver's own cost).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "driver/driver.h"
#include "rotor/control_loop.h"
#include "sim/simulated_board.h"
#include "support/allocation_counter.h"
#include "support/fake_rotor_board.h"
#include "support/virtual_clock.h"

namespace zazo {
namespace {

// A driver on the simulated board, enabled, with the rotor on its way.
struct SimRig {
  SimRig() : board(clock), d(Platform{&board, &clock, &clock, nullptr, nullptr, nullptr}) {
    board.rotor().SetNoise(true, 1);
    EnableRotor(d);
    SetRotorTarget(d, 0, 270, 45);
  }
  // One idle tick, through the timer as in service. Every 40 ticks the
  // target swaps ends so that relays switch and axes move.
  void Tick() {
    clock.Advance(kIdleTickMs);
    if (++ticks % 40 == 0) {
      SetRotorTarget(d, 0, (ticks / 40) % 2 == 0 ? 270 : 90, (ticks / 40) % 2 == 0 ? 45 : 10);
    }
  }
  testing::VirtualClock clock;
  sim::SimulatedBoard board;
  Driver d;
  std::int64_t ticks = 0;
};

// A driver on a board that only answers "ready"; ticks called directly.
struct ReadyRig {
  ReadyRig() : d(Platform{&board, &clock, &clock, nullptr, nullptr, nullptr}) {
    EnableRotor(d);
    board.azimuth = 100;
    board.elevation = 100;
  }
  void Tick() { d.OnTimer(d.rotor.tick_timer, 0, 0, 0, 0); }
  testing::VirtualClock clock;
  testing::FakeRotorBoard board;
  Driver d;
};

template <typename Rig>
void BM_RotorTick(benchmark::State& state) {
  Rig rig;
  for (int i = 0; i < 100; ++i) rig.Tick();  // warm: timers and caches at working size
  testing::AllocationCounter allocations;
  for (auto _ : state) rig.Tick();
  state.counters["allocs_per_tick"] = benchmark::Counter(static_cast<double>(allocations.count()),
                                                         benchmark::Counter::kAvgIterations);
}
BENCHMARK_TEMPLATE(BM_RotorTick, SimRig)->Name("BM_RotorTick/sim");
BENCHMARK_TEMPLATE(BM_RotorTick, ReadyRig)->Name("BM_RotorTick/ready");

template <typename Rig>
int RunTicks(long n) {
  Rig rig;
  for (long i = 0; i < n; ++i) rig.Tick();
  std::printf("%ld ticks, latch shadow %02X\n", n, rig.d.board.control_latch);
  return 0;
}

}  // namespace
}  // namespace zazo

int main(int argc, char** argv) {
  if (argc >= 2 && std::strncmp(argv[1], "--run-ticks=", 12) == 0) {
    const long n = std::strtol(argv[1] + 12, nullptr, 10);
    const std::string board = argc >= 3 ? argv[2] : "sim";
    if (board == "ready") return zazo::RunTicks<zazo::ReadyRig>(n);
    return zazo::RunTicks<zazo::SimRig>(n);
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
