#ifndef ZAZO_HOST_ZAZOD_METRICS_REQUEST_METRICS_H_
#define ZAZO_HOST_ZAZOD_METRICS_REQUEST_METRICS_H_

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace zazo::zazod {

// A monotonic count. Add from any thread; never allocates or waits.
class Counter {
 public:
  void Add(std::uint64_t n = 1) { v_.fetch_add(n, std::memory_order_relaxed); }
  std::uint64_t value() const { return v_.load(std::memory_order_relaxed); }

 private:
  std::atomic<std::uint64_t> v_{0};
};

// A latency histogram in Prometheus' form: cumulative buckets on fixed
// upper bounds (seconds), a count and a sum. Observe from any thread.
class LatencyHistogram {
 public:
  // Upper bounds in microseconds: 50 us to 1 s.
  static constexpr std::array<std::int64_t, 14> kBoundsUs = {
      50, 100, 250, 500, 1000, 2500, 5000, 10000, 25000, 50000, 100000, 250000, 500000, 1000000};
  void Observe(std::int64_t micros);
  struct Reading {
    std::array<std::uint64_t, kBoundsUs.size()> cumulative{};
    std::uint64_t count = 0;
    double sum_s = 0;
  };
  Reading Read() const;

 private:
  // Threads that observe at once (the network loops, request after
  // request) would fight over the same cache lines: each thread adds to a
  // shard of its own, one of kShards dealt out as threads first observe,
  // and Read adds the shards up.
  static constexpr std::size_t kShards = 16;
  struct alignas(64) Shard {
    std::array<std::atomic<std::uint64_t>, kBoundsUs.size() + 1> buckets{};  // last: above all
    std::atomic<std::int64_t> sum_us{0};
  };
  static std::size_t ThisThreadsShard();
  std::array<Shard, kShards> shards_{};
};

// hamlib's result codes as they label the requests: 0 "ok", -1 "einval" ...
// as hamlib's RIG_E... names, lower case.
std::string_view ResultLabel(int code);
inline constexpr int kResultCodes = 19;  // 0 .. -17, and anything else

// Requests of one protocol by command and result: a fixed table filled as
// commands are first seen. A command is named by a string that lives for
// the program (the protocol's command table), so a slot holds its pointer
// and nothing is copied; Count never allocates and never waits.
class RequestCounts {
 public:
  static constexpr std::size_t kCommands = 96;
  void Count(std::string_view command, int code);
  // Calls f(command, result_label, count) for every count above 0.
  template <typename F>
  void ForEach(F&& f) const {
    for (const Slot& s : slots_) {
      const char* name = s.name.load(std::memory_order_acquire);
      const std::size_t size = s.size.load(std::memory_order_acquire);
      if (name == nullptr || size == 0) continue;  // being filled
      const std::string_view command(name, size);
      for (int i = 0; i < kResultCodes; ++i) {
        const std::uint64_t n = s.results[i].load(std::memory_order_relaxed);
        if (n > 0) f(command, ResultLabel(i == kResultCodes - 1 ? -100 : -i), n);
      }
    }
  }

 private:
  struct Slot {
    std::atomic<const char*> name{nullptr};
    std::atomic<std::size_t> size{0};
    std::array<std::atomic<std::uint64_t>, kResultCodes> results{};
  };
  std::array<Slot, kCommands> slots_{};
  Counter overflow_;  // commands past the table's size
};

// What one line server counts: its requests and how long each took, from
// the line's arrival to its reply's write.
struct ProtocolMetrics {
  RequestCounts requests;
  LatencyHistogram latency;
  Counter overtaken;  // answered without reaching the driver: a later line set the same anew
};

// The driver's message calls by message number (ROTORMESSAGE 1..5,
// RADIOMESSAGE 1..7; anything else at 0), and the radio calls it refused
// (a result other than 0, for the messages whose 0 means done).
struct DriverCallCounts {
  Counter rotor[8];
  Counter radio[8];
  Counter radio_refused[8];
};

// One radio side's figures (receive or transmit): the driver messages that
// sent its radio something, by message (RADIO_OPEN, RADIO_CLOSE,
// RADIO_SET_FREQUENCY, RADIO_SET_MODE), the settings of it that were
// refused, and the bytes and overruns of the serial line of its radio
// (known on the simulated board only).
struct RadioSideCounts {
  static constexpr int kMessages = 4;
  Counter commands[kMessages];
  Counter refusals;
  std::atomic<std::int64_t> bytes{0};
  std::atomic<std::int64_t> overruns{0};
};

}  // namespace zazo::zazod

#endif  // ZAZO_HOST_ZAZOD_METRICS_REQUEST_METRICS_H_
