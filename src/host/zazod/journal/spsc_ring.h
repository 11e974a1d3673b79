#ifndef ZAZO_HOST_ZAZOD_JOURNAL_SPSC_RING_H_
#define ZAZO_HOST_ZAZOD_JOURNAL_SPSC_RING_H_

#include <array>
#include <atomic>
#include <cstddef>

namespace zazo::zazod {

// A bounded queue between one producer thread and one consumer thread, of
// N - 1 slots, allocated with its owner. TryPush and TryPop never wait and
// never allocate; a full ring refuses the push.
template <typename T, std::size_t N>
class SpscRing {
  static_assert(N >= 2 && (N & (N - 1)) == 0, "N is a power of two");

 public:
  // Producer only.
  bool TryPush(const T& item) {
    const std::size_t tail = tail_.load(std::memory_order_relaxed);
    const std::size_t next = (tail + 1) & (N - 1);
    if (next == head_.load(std::memory_order_acquire)) return false;
    slots_[tail] = item;
    tail_.store(next, std::memory_order_release);
    return true;
  }
  // Consumer only.
  bool TryPop(T& out) {
    const std::size_t head = head_.load(std::memory_order_relaxed);
    if (head == tail_.load(std::memory_order_acquire)) return false;
    out = slots_[head];
    head_.store((head + 1) & (N - 1), std::memory_order_release);
    return true;
  }
  // Items queued, as either side last saw them. Any thread.
  std::size_t size() const {
    return (tail_.load(std::memory_order_acquire) - head_.load(std::memory_order_acquire)) &
           (N - 1);
  }
  static constexpr std::size_t capacity() { return N - 1; }

 private:
  std::array<T, N> slots_{};
  alignas(64) std::atomic<std::size_t> head_{0};
  alignas(64) std::atomic<std::size_t> tail_{0};
};

}  // namespace zazo::zazod

#endif  // ZAZO_HOST_ZAZOD_JOURNAL_SPSC_RING_H_
