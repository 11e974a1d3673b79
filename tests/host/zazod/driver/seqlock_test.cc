// The driver snapshot's sequence lock with one writer and several readers
// on real threads. Every record the writer publishes is made of fields that
// must agree with each other; a reader that saw half of one update and half
// of another would find them disagree. Under ThreadSanitizer (preset tsan)
// the same run also shows that the readers' copies race with nothing.
#include "host/zazod/driver/seqlock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "host/zazod/driver/driver_snapshot.h"

namespace zazo::zazod {
namespace {

// The record number n spread over every part of the snapshot, first word
// to last, so that a tear anywhere changes one field and not another.
DriverSnapshot Record(std::uint32_t n) {
  DriverSnapshot s;
  s.rotor.azimuth = static_cast<std::int16_t>(n % 360);
  s.rotor.elevation = static_cast<std::int16_t>(n % 90);
  s.rotor.status = static_cast<std::uint16_t>(n);
  s.rotor.tracking = (n & 1) != 0;
  s.rotor.has_target = (n & 1) == 0;
  s.rotor.target_azimuth = static_cast<std::int16_t>(n % 7);
  s.rotor.max_el = n;
  s.radio.main_hz = n;
  s.radio.main_mode.passband = static_cast<std::int32_t>(n);
  s.radio.tx_vfo.Set(std::to_string(n));
  s.radio.split_mode.token.Set(std::to_string(n % 10000000));
  s.radio.transmit_mode.token.Set(std::to_string(n % 10000000));
  s.radio.sent_tx_mode = ~n;
  s.enabled = (n & 1) != 0;
  return s;
}

// Which record a snapshot is, or a message saying how its fields disagree.
bool Consistent(const DriverSnapshot& s, std::uint32_t* n, std::string* why) {
  *n = s.radio.main_hz;
  const DriverSnapshot want = Record(*n);
  const struct {
    const char* field;
    bool same;
  } fields[] = {
      {"azimuth", s.rotor.azimuth == want.rotor.azimuth},
      {"elevation", s.rotor.elevation == want.rotor.elevation},
      {"status", s.rotor.status == want.rotor.status},
      {"tracking", s.rotor.tracking == want.rotor.tracking},
      {"has_target", s.rotor.has_target == want.rotor.has_target},
      {"target_azimuth", s.rotor.target_azimuth == want.rotor.target_azimuth},
      {"max_el", s.rotor.max_el == want.rotor.max_el},
      {"passband", s.radio.main_mode.passband == want.radio.main_mode.passband},
      {"tx_vfo", s.radio.tx_vfo.view() == want.radio.tx_vfo.view()},
      {"split token", s.radio.split_mode.token.view() == want.radio.split_mode.token.view()},
      {"transmit token",
       s.radio.transmit_mode.token.view() == want.radio.transmit_mode.token.view()},
      {"sent_tx_mode", s.radio.sent_tx_mode == want.radio.sent_tx_mode},
      {"enabled", s.enabled == want.enabled},
  };
  for (const auto& f : fields) {
    if (!f.same) {
      *why = std::string(f.field) + " disagrees with record " + std::to_string(*n);
      return false;
    }
  }
  return true;
}

TEST(SeqLock, ReadersNeverSeeATornOrOlderSnapshot) {
  constexpr std::uint32_t kRecords = 20000;
  constexpr int kReaders = 3;
  DriverSnapshotLock lock(Record(0));
  std::atomic<int> readers_ready{0};

  struct Result {
    std::uint64_t reads = 0;
    std::uint64_t torn = 0;
    std::uint64_t went_back = 0;  // a record older than one read before
    std::string first_fault;
  };
  std::vector<Result> results(kReaders);
  std::vector<std::thread> readers;
  for (int r = 0; r < kReaders; ++r) {
    readers.emplace_back([&, r] {
      Result& out = results[r];
      readers_ready.fetch_add(1);
      std::uint32_t last = 0;
      // Until the writer's last record: the writer's count bounds the run.
      while (last != kRecords) {
        std::uint32_t n = 0;
        std::string why;
        ++out.reads;
        if (!Consistent(lock.Read(), &n, &why)) {
          if (out.torn++ == 0) out.first_fault = why;
          continue;
        }
        if (n < last) ++out.went_back;
        last = n;
      }
    });
  }
  // The writer starts once every reader is about to read, so they overlap.
  while (readers_ready.load() != kReaders) std::this_thread::yield();
  for (std::uint32_t n = 1; n <= kRecords; ++n) lock.Publish(Record(n));
  for (std::thread& t : readers) t.join();

  EXPECT_EQ(lock.version(), kRecords + 1);  // the initial record, then each one
  for (const Result& r : results) {
    EXPECT_EQ(r.torn, 0u) << r.first_fault << " (" << r.torn << " of " << r.reads << " reads)";
    EXPECT_EQ(r.went_back, 0u);
    EXPECT_GE(r.reads, 1u);
  }
}

}  // namespace
}  // namespace zazo::zazod
