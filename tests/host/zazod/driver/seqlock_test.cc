// The driver snapshot's sequence lock with one writer and several readers
// on real threads. Every record the writer publishes is made of fields that
// must agree with each other; a reader that saw half of one update and half
// of another would find them disagree. Under ThreadSanitizer (preset tsan)
// the same run also shows that the readers' copies race with nothing.
//
// Neither can show the writer's ordering: x86-64 keeps stores in order
// whatever the fences say, and ThreadSanitizer does not model fences at all
// (the words are atomics, so it has no race to report). The last test runs
// the lock on a model of a processor that lets stores overtake one another,
// one store at a time, and reads after each.
#include "host/zazod/driver/seqlock.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <iterator>
#include <optional>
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

// A weakly ordered processor, as far as the writer's stores go (x86-64
// keeps stores in order, so the real run above cannot show a missing
// fence there): each store waits in a buffer until the test lets it reach
// memory, and may reach it before stores made earlier unless a release, a
// fence or a release store, stands between them. Loads read memory. One
// thread: the test lets one store through at a time, always the one a weak
// processor could make visible that is latest in program order, and makes
// a reader's attempt after each.
class StoreBuffer {
 public:
  void Store(std::uint64_t* where, std::uint64_t value, bool release) {
    if (release) ++epoch_;  // everything before it first
    pending_.push_back({where, value, epoch_});
  }
  void ReleaseFence() { ++epoch_; }
  // Lets one store reach memory; false when none waits.
  bool LetOneThrough() {
    if (pending_.empty()) return false;
    int oldest = pending_.front().epoch;
    for (const Pending& p : pending_) oldest = std::min(oldest, p.epoch);
    for (auto it = pending_.rbegin(); it != pending_.rend(); ++it) {
      if (it->epoch != oldest) continue;
      *it->where = it->value;
      pending_.erase(std::next(it).base());
      return true;
    }
    return false;
  }

 private:
  struct Pending {
    std::uint64_t* where;
    std::uint64_t value;
    int epoch;  // may reach memory once no store of an earlier epoch waits
  };
  std::vector<Pending> pending_;
  int epoch_ = 0;
};

// The store buffer of the thread that writes through ModelAtomics now;
// none: stores reach memory at once.
thread_local StoreBuffer* t_store_buffer = nullptr;

struct ModelAtomics {
  template <typename U>
  class Atomic {
   public:
    Atomic() = default;
    explicit(false) Atomic(U v) : value_(static_cast<std::uint64_t>(v)) {}
    U load(std::memory_order) const { return static_cast<U>(value_); }
    void store(U v, std::memory_order order) {
      const auto value = static_cast<std::uint64_t>(v);
      if (t_store_buffer == nullptr) {
        value_ = value;
      } else {
        t_store_buffer->Store(
            &value_, value,
            order == std::memory_order_release || order == std::memory_order_seq_cst);
      }
    }

   private:
    std::uint64_t value_ = 0;
  };
  static void ReleaseFence() {
    if (t_store_buffer != nullptr) t_store_buffer->ReleaseFence();
  }
  static void AcquireFence() {}  // loads are not reordered in this model
};

// Four words that must agree.
struct Quad {
  std::uint64_t part[4];
  bool Whole(std::uint64_t* n) const {
    *n = part[0];
    return std::all_of(std::begin(part), std::end(part), [&](std::uint64_t p) { return p == *n; });
  }
};

// On a processor that lets stores overtake one another, a reader still
// sees the old value or the new one, whole, whatever it reads while the
// new one's stores arrive.
TEST(SeqLock, OnAWeaklyOrderedProcessorNoReadIsTorn) {
  SeqLock<Quad, ModelAtomics> lock(Quad{{1, 1, 1, 1}});
  StoreBuffer buffer;
  t_store_buffer = &buffer;
  lock.Publish(Quad{{2, 2, 2, 2}});
  t_store_buffer = nullptr;
  std::uint64_t last = 1;
  for (int step = 0;; ++step) {
    SCOPED_TRACE("after " + std::to_string(step) + " stores arrived");
    if (const std::optional<Quad> seen = lock.TryRead()) {
      std::uint64_t n = 0;
      EXPECT_TRUE(seen->Whole(&n))
          << seen->part[0] << " " << seen->part[1] << " " << seen->part[2] << " " << seen->part[3];
      EXPECT_GE(n, last);
      last = n;
    }
    if (!buffer.LetOneThrough()) break;
  }
  std::uint64_t n = 0;
  ASSERT_TRUE(lock.TryRead().has_value());
  EXPECT_TRUE(lock.TryRead()->Whole(&n));
  EXPECT_EQ(n, 2u);
  EXPECT_EQ(lock.version(), 2u);
}

}  // namespace
}  // namespace zazo::zazod
