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

}  // namespace zazo::testing

#endif  // ZAZO_TESTS_SUPPORT_ALLOCATION_COUNTER_H_
