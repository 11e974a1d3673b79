#ifndef ZAZO_PLATFORM_RELAXED_H_
#define ZAZO_PLATFORM_RELAXED_H_

#include <atomic>

namespace zazo {

// A value that one context writes and the other reads without the interrupt
// gate (PortBase, the calibration, the raw position the wizard shows). On the
// original hardware a 16-bit load or store was indivisible; relaxed atomics
// give the same promise, cost nothing on the targets we build for, and keep
// ThreadSanitizer quiet without adding any ordering the driver never had.
template <typename T>
class Relaxed {
 public:
  constexpr Relaxed(T value = T{}) : value_(value) {}  // NOLINT: reads like the plain value
  Relaxed(const Relaxed& other) : value_(other.Get()) {}
  Relaxed& operator=(const Relaxed& other) {
    Set(other.Get());
    return *this;
  }
  Relaxed& operator=(T value) {
    Set(value);
    return *this;
  }
  operator T() const { return Get(); }  // NOLINT: reads like the plain value

  T Get() const { return value_.load(std::memory_order_relaxed); }
  void Set(T value) { value_.store(value, std::memory_order_relaxed); }

 private:
  std::atomic<T> value_;
};

}  // namespace zazo

#endif  // ZAZO_PLATFORM_RELAXED_H_
