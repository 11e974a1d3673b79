#include "support/allocation_counter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <iterator>
#include <new>
#include <thread>

namespace zazo::testing {
namespace {

// Each way of taking heap memory, on a thread other than the counter's:
// the process-wide count sees every one, the per-thread count none of them.
TEST(ProcessAllocationCounterTest, CountsEveryAllocationFunctionOnEveryThread) {
  struct Case {
    const char* what;
    void (*allocate)();
  };
  // Volatile pointers: an allocation whose result is unused may be elided.
  const Case cases[] = {
      {"malloc",
       [] {
         void* volatile p = std::malloc(24);
         std::free(p);
       }},
      {"calloc",
       [] {
         void* volatile p = std::calloc(3, 8);
         std::free(p);
       }},
      {"realloc",
       [] {
         void* volatile p = std::realloc(nullptr, 24);
         std::free(p);
       }},
      {"aligned_alloc",
       [] {
         void* volatile p = std::aligned_alloc(64, 64);
         std::free(p);
       }},
      {"operator new",
       [] {
         void* volatile p = ::operator new(24);
         ::operator delete(p);
       }},
  };
  // One thread runs every case when told to, through atomics: starting a
  // thread allocates, telling a running one does not.
  std::atomic<int> next{-1};
  std::atomic<int> finished{-1};
  std::thread other([&] {
    for (int i = 0; i <= static_cast<int>(std::size(cases)); ++i) {
      while (next.load(std::memory_order_acquire) != i) std::this_thread::yield();
      if (i < static_cast<int>(std::size(cases))) cases[i].allocate();
      finished.store(i, std::memory_order_release);
    }
  });
  auto run = [&](int i) {
    next.store(i, std::memory_order_release);
    while (finished.load(std::memory_order_acquire) != i) std::this_thread::yield();
  };
  for (int i = 0; i < static_cast<int>(std::size(cases)); ++i) {
    ProcessAllocationCounter process;
    AllocationCounter this_thread;
    run(i);
    EXPECT_EQ(process.count(), 1u) << cases[i].what;
    EXPECT_EQ(this_thread.count(), 0u) << cases[i].what;
  }
  // The last round allocates nothing, and nothing is counted.
  ProcessAllocationCounter quiet;
  run(static_cast<int>(std::size(cases)));
  EXPECT_EQ(quiet.count(), 0u);
  other.join();
}

}  // namespace
}  // namespace zazo::testing
