#ifndef ZAZO_HOST_ZAZOD_DRIVER_SEQLOCK_H_
#define ZAZO_HOST_ZAZOD_DRIVER_SEQLOCK_H_

#include <atomic>
#include <cstdint>
#include <cstring>
#include <optional>
#include <type_traits>

namespace zazo::zazod {

// The atomics and fences a SeqLock is built of: the language's own. A test
// puts a model of a weakly ordered processor in their place (seqlock_test).
struct StandardAtomics {
  template <typename U>
  using Atomic = std::atomic<U>;
  static void ReleaseFence() { std::atomic_thread_fence(std::memory_order_release); }
  static void AcquireFence() { std::atomic_thread_fence(std::memory_order_acquire); }
};

// One writer publishes a small plain value; any number of readers copy it
// without a lock that could stop them, and never see half an update.
//
// The writer makes the sequence odd, stores the words, and makes it even
// again; a reader copies the words between two reads of the sequence and
// starts over if it was odd or moved. The words are relaxed atomics (the
// fences order them against the sequence), so a reader racing the writer
// reads stale or new words, never undefined ones, and ThreadSanitizer sees
// no data race. A reader only retries while a store is under way, which is
// a few dozen nanoseconds; the writer never waits for a reader.
//
// Precondition: Publish is called from one thread at a time.
template <typename T, typename Atomics = StandardAtomics>
class SeqLock {
  static_assert(std::is_trivially_copyable_v<T>);
  static constexpr std::size_t kWords =
      (sizeof(T) + sizeof(std::uint64_t) - 1) / sizeof(std::uint64_t);

 public:
  SeqLock() { Publish(T{}); }
  explicit SeqLock(const T& initial) { Publish(initial); }

  void Publish(const T& value) {
    std::uint64_t words[kWords] = {};
    std::memcpy(words, &value, sizeof(T));
    const std::uint32_t seq = sequence_.load(std::memory_order_relaxed);
    sequence_.store(seq + 1, std::memory_order_relaxed);
    // No word may be seen before the odd sequence: a reader that sees a
    // new word must see that a store is under way.
    Atomics::ReleaseFence();
    for (std::size_t i = 0; i < kWords; ++i) words_[i].store(words[i], std::memory_order_relaxed);
    sequence_.store(seq + 2, std::memory_order_release);
  }

  T Read() const {
    for (;;) {
      if (std::optional<T> value = TryRead()) return *value;
    }
  }

  // One attempt of Read: nothing when a store was under way meanwhile.
  std::optional<T> TryRead() const {
    std::uint64_t words[kWords];
    const std::uint32_t before = sequence_.load(std::memory_order_acquire);
    if ((before & 1) != 0) return std::nullopt;
    for (std::size_t i = 0; i < kWords; ++i) words[i] = words_[i].load(std::memory_order_relaxed);
    Atomics::AcquireFence();
    if (sequence_.load(std::memory_order_relaxed) != before) return std::nullopt;
    T value;
    std::memcpy(&value, words, sizeof(T));
    return value;
  }

  // How many values have been published (for tests and statistics).
  std::uint32_t version() const { return sequence_.load(std::memory_order_acquire) / 2; }

 private:
  typename Atomics::template Atomic<std::uint32_t> sequence_{0};
  typename Atomics::template Atomic<std::uint64_t> words_[kWords];
};

}  // namespace zazo::zazod

#endif  // ZAZO_HOST_ZAZOD_DRIVER_SEQLOCK_H_
