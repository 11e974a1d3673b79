/*
 * Replaces the global allocation functions of the test binary so that allocations can be counted
 * per thread and for the whole process. The operator new forms raise a thread-local count and then
 * take memory from malloc or aligned_alloc. The process count is raised one level lower, by
 * replaced C functions in a plain build or by a hook in a sanitizer build, so it also covers code
 * that calls malloc directly. The two counter classes remember a count when constructed and report
 * the difference.
 */
#include "support/allocation_counter.h"

#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <new>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define ZAZO_SANITIZER_ALLOCATOR 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
// This test is nested because a preprocessor without __has_feature could not parse its use in the
// same condition.
#define ZAZO_SANITIZER_ALLOCATOR 1
#endif
#endif

namespace {

// Plain thread_local integer: no constructor, so reading it inside operator
// new cannot allocate.
thread_local std::uint64_t allocations = 0;

// Every thread's allocations. Constant-initialised, so it counts from the
// first allocation the C runtime makes, before any constructor runs.
constinit std::atomic<std::uint64_t> process_allocations{0};

// Relaxed order is enough: only the number matters, and no other data is published through it. It
// must not allocate, since it runs inside malloc.
void CountProcessAllocation() { process_allocations.fetch_add(1, std::memory_order_relaxed); }

void* Allocate(std::size_t size) {
  ++allocations;
  // malloc(0) may return null, which would be taken for a failure below, while operator new must
  // return a real pointer even for size 0.
  void* p = std::malloc(size == 0 ? 1 : size);
  if (p == nullptr) throw std::bad_alloc();
  return p;
}

void* AllocateAligned(std::size_t size, std::align_val_t align) {
  ++allocations;
  const std::size_t a = static_cast<std::size_t>(align);
  // Rounds up to a multiple of the alignment, as aligned_alloc expects: 100 bytes at 64 become 163
  // / 64 * 64 = 128, and 0 bytes become 64.
  const std::size_t rounded = ((size == 0 ? 1 : size) + a - 1) / a * a;
  void* p = std::aligned_alloc(a, rounded);
  if (p == nullptr) throw std::bad_alloc();
  return p;
}

}  // namespace

void* operator new(std::size_t size) { return Allocate(size); }
void* operator new[](std::size_t size) { return Allocate(size); }
// Does not go through Allocate, which throws: a failure here is returned as null.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  ++allocations;
  return std::malloc(size == 0 ? 1 : size);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  ++allocations;
  return std::malloc(size == 0 ? 1 : size);
}
void* operator new(std::size_t size, std::align_val_t align) {
  return AllocateAligned(size, align);
}
void* operator new[](std::size_t size, std::align_val_t align) {
  return AllocateAligned(size, align);
}
// One free serves all forms of delete, because both malloc and aligned_alloc memory may be passed
// to it. Frees are not counted.
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }

#ifdef ZAZO_SANITIZER_ALLOCATOR

// The sanitizer's allocator owns malloc and friends; it calls these for
// every allocation it makes and every one it frees.
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*malloc_hook)(const volatile void*,
                                                                             std::size_t),
                                                         void (*free_hook)(const volatile void*));

namespace {

void OnMalloc(const volatile void*, std::size_t) { CountProcessAllocation(); }
void OnFree(const volatile void*) {}

// Only the initialiser's side effect matters. It runs during dynamic initialisation, so hook
// counting starts there and not with the first allocation of the process.
[[maybe_unused]] const int hooks_installed =
    __sanitizer_install_malloc_and_free_hooks(OnMalloc, OnFree);

}  // namespace

#else

// The C library's own allocation functions, which the replacements below
// forward to (the same heap its free() returns memory to).
extern "C" {
void* __libc_malloc(std::size_t);
void* __libc_calloc(std::size_t, std::size_t);
void* __libc_realloc(void*, std::size_t);
void* __libc_memalign(std::size_t, std::size_t);

void* malloc(std::size_t n) noexcept {
  CountProcessAllocation();
  // Calling malloc here would recurse without end; the __libc_ name reaches the allocator
  // directly.
  return __libc_malloc(n);
}
void* calloc(std::size_t count, std::size_t size) noexcept {
  CountProcessAllocation();
  return __libc_calloc(count, size);
}
// Counts every call, including one that resizes the block in place.
void* realloc(void* p, std::size_t n) noexcept {
  CountProcessAllocation();
  return __libc_realloc(p, n);
}
void* memalign(std::size_t align, std::size_t n) noexcept {
  CountProcessAllocation();
  return __libc_memalign(align, n);
}
void* aligned_alloc(std::size_t align, std::size_t n) noexcept {
  CountProcessAllocation();
  return __libc_memalign(align, n);
}
int posix_memalign(void** out, std::size_t align, std::size_t n) noexcept {
  CountProcessAllocation();
  // The alignment must be a power of two and at least a pointer's size: 24 & 23 = 16 is refused,
  // 32 & 31 = 0 passes. Errors are returned, not set in errno, and leave *out untouched. The call
  // has been counted by then even if it is refused.
  if (align < sizeof(void*) || (align & (align - 1)) != 0) return EINVAL;
  void* p = __libc_memalign(align, n);
  if (p == nullptr) return ENOMEM;
  *out = p;
  return 0;
}
}  // extern "C"

#endif  // ZAZO_SANITIZER_ALLOCATOR

namespace zazo::testing {

AllocationCounter::AllocationCounter() : start_(allocations) {}
// Has to be called on the thread that built the counter, because allocations is a different
// variable on each thread.
std::uint64_t AllocationCounter::count() const { return allocations - start_; }

ProcessAllocationCounter::ProcessAllocationCounter()
    : start_(process_allocations.load(std::memory_order_relaxed)) {}
std::uint64_t ProcessAllocationCounter::count() const {
  return process_allocations.load(std::memory_order_relaxed) - start_;
}

}  // namespace zazo::testing
