// One RADIO_SET_FREQUENCY end to end: RADIOMESSAGE, the macros and the
// encoders, the bounded sends, the board's port decoder and the simulated
// 2651s behind the simulated board delivering every byte to a sink.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>

#include "board/serial_port.h"
#include "driver/driver.h"
#include "radio/radio_message.h"
#include "sim/byte_sink.h"
#include "sim/simulated_board.h"
#include "sim/simulated_serial.h"
#include "support/memory_profile_store.h"
#include "support/virtual_clock.h"
#include "zazo/zazo.h"

namespace {

// Counts bytes without keeping them, so the sink costs nothing per byte.
class CountingSink : public zazo::sim::ByteSink {
 public:
  void Transmit(int, std::uint8_t byte, const zazo::sim::LineSettings&) override {
    ++bytes;
    benchmark::DoNotOptimize(byte);
  }
  std::int64_t bytes = 0;
};

struct Station {
  Station() : d(MakePlatform()) {
    // The worked example: transmit on a BCD4 radio on Port A, receive on a
    // CI-V radio on Port B. 16 bytes go out per frequency set.
    store.Set("Tx Rig", "Frequency", "BCD4");
    store.Set("Tx Rig", "FreqTX", "\\01");
    store.Set("Rx Rig", "Frequency", "BCD5I");
    store.Set("Rx Rig", "FreqRX", "\\FE \\FE \\00 \\E0 \\05 !RX \\FD");
    std::strcpy(d.radio.slots[0].name, "Tx Rig");
    d.radio.slots[0].port_index = 0;
    d.radio.slots[0].bands = BAND_TX_144;
    std::strcpy(d.radio.slots[1].name, "Rx Rig");
    d.radio.slots[1].port_index = 1;
    d.radio.slots[1].bands = BAND_RX_430;
    serial.SetSink(0, &sink);
    serial.SetSink(1, &sink);
    zazo::InitSerialPorts(d);
    zazo::ClearRadioSelections(d);
    zazo::RadioMessage(d, 0, RADIO_OPEN, 0, 0, 0, 0);
  }
  zazo::Platform MakePlatform() {
    zazo::Platform p;
    p.ports = &board;
    p.profile = &store;
    return p;
  }

  zazo::testing::MemoryProfileStore store;
  zazo::sim::SimulatedSerial serial;
  CountingSink sink;
  zazo::testing::VirtualClock clock;
  zazo::sim::SimulatedBoard board{clock, &serial};
  zazo::Driver d;
};

void BM_RadioSetFrequency(benchmark::State& state) {
  Station station;
  std::uint32_t hz = 145950000;
  for (auto _ : state) {
    benchmark::DoNotOptimize(
        zazo::RadioMessage(station.d, 0, RADIO_SET_FREQUENCY, 435000000, hz, 0, 0));
    ++hz;
  }
  if (station.serial.line_errors(0) + station.serial.line_errors(1) != 0) {
    state.SkipWithError("line errors on the simulated serial side");
  }
  state.counters["bytes_per_set"] =
      static_cast<double>(station.sink.bytes) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_RadioSetFrequency);

}  // namespace

BENCHMARK_MAIN();
