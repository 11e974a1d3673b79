#ifndef ZAZO_HOST_COMMON_THREAD_CHECKER_H_
#define ZAZO_HOST_COMMON_THREAD_CHECKER_H_

#include <atomic>
#include <cassert>
#include <thread>

namespace zazo::zazod {

// Checks, in debug builds, that code meant for one thread (the driver
// thread) runs on it, as the library checks that its gate is held: the
// first thread that asks becomes the owner, and any other thread that asks
// afterwards fails the assertion. A release build checks nothing.
class ThreadChecker {
 public:
  // True on the owning thread (and for the first caller, which becomes it).
  bool OnOwnerThread() const {
    const std::thread::id me = std::this_thread::get_id();
    std::thread::id expected;
    if (owner_.compare_exchange_strong(expected, me, std::memory_order_relaxed)) return true;
    return expected == me;
  }
  // Lets the next caller become the owner (the owning thread has handed its
  // work on for good).
  void Detach() { owner_.store(std::thread::id(), std::memory_order_relaxed); }

 private:
  mutable std::atomic<std::thread::id> owner_{};
};

// Asserts that `checker`'s owner is the calling thread (debug builds).
#define ZAZO_DCHECK_ON_THREAD(checker) assert((checker).OnOwnerThread())

}  // namespace zazo::zazod

#endif  // ZAZO_HOST_COMMON_THREAD_CHECKER_H_
