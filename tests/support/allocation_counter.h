#ifndef ZAZO_TESTS_SUPPORT_ALLOCATION_COUNTER_H_
#define ZAZO_TESTS_SUPPORT_ALLOCATION_COUNTER_H_

#include <cstdint>

namespace zazo::testing {

// Counts the calling thread's calls of the global operator new (every form)
// while it lives. The replacement operators are in allocation_counter.cc and
// forward to malloc/free; a binary that links this file counts always, the
// class only reads the count.
class AllocationCounter {
 public:
  AllocationCounter();
  // Allocations by this thread since construction.
  std::uint64_t count() const;

 private:
  std::uint64_t start_;
};

// Counts every heap allocation of the process, on every thread, while it
// lives: malloc, calloc, realloc, the aligned forms, and so operator new,
// which reaches malloc. A plain build replaces the C library's allocation
// functions (forwarding to its own); a sanitizer build counts through the
// sanitizer's allocation hook, which its allocator calls for each of them
// (ThreadSanitizer's for all but aligned_alloc). For a proof that a code
// path allocates nothing on any thread, whoever else runs meanwhile (a
// test's own client included) must not allocate either.
class ProcessAllocationCounter {
 public:
  ProcessAllocationCounter();
  // Allocations by any thread since construction.
  std::uint64_t count() const;

 private:
  std::uint64_t start_;
};

}  // namespace zazo::testing

#endif  // ZAZO_TESTS_SUPPORT_ALLOCATION_COUNTER_H_
