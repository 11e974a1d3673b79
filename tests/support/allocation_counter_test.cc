#include "support/allocation_counter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <iterator>
#include <new>
#include <string_view>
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
  // thread allocates, telling a running one does not. Round 0 waits for
  // the thread to be under way, the last one allocates nothing.
  const int cases_count = static_cast<int>(std::size(cases));
  std::atomic<int> next{-1};
  std::atomic<int> finished{-1};
  std::thread other([&] {
    for (int round = 0; round <= cases_count + 1; ++round) {
      while (next.load(std::memory_order_acquire) != round) std::this_thread::yield();
      if (round >= 1 && round <= cases_count) cases[round - 1].allocate();
      finished.store(round, std::memory_order_release);
    }
    // Ends only once told: a thread's end may allocate.
    while (next.load(std::memory_order_acquire) != cases_count + 2) std::this_thread::yield();
  });
  auto run = [&](int round) {
    next.store(round, std::memory_order_release);
    while (finished.load(std::memory_order_acquire) != round) std::this_thread::yield();
  };
  run(0);
  for (int i = 0; i < cases_count; ++i) {
    const ProcessAllocationCounter process;
    const AllocationCounter this_thread;
    run(i + 1);
    const std::uint64_t counted = process.count();
    const std::uint64_t on_this_thread = this_thread.count();
#if defined(__SANITIZE_THREAD__)
    // ThreadSanitizer's allocator leaves aligned_alloc out of its hook.
    if (std::string_view(cases[i].what) == "aligned_alloc") continue;
#endif
    EXPECT_EQ(counted, 1u) << cases[i].what;
    EXPECT_EQ(on_this_thread, 0u) << cases[i].what;
  }
  const ProcessAllocationCounter quiet;
  run(cases_count + 1);
  const std::uint64_t counted_quiet = quiet.count();
  next.store(cases_count + 2, std::memory_order_release);
  other.join();
  EXPECT_EQ(counted_quiet, 0u);
}

}  // namespace
}  // namespace zazo::testing
