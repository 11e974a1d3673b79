// alloc_count.so: counts a process's heap allocations for bench/run.
//
//   ALLOC_COUNT_FILE=/tmp/f LD_PRELOAD=.../alloc_count.so program ...
//
// Every call of malloc, calloc, realloc, aligned_alloc, posix_memalign and
// memalign in the program (operator new and new[] reach malloc in
// libstdc++) adds one to a 64-bit counter kept in the first 8 bytes of the
// file, which the benchmark reads while the program runs. Calls are passed
// to the C library's own functions.
#include <fcntl.h>
#include <stdint.h>
#include <stdlib.h>
#include <sys/mman.h>
#include <unistd.h>

extern "C" {
void* __libc_malloc(size_t);
void* __libc_calloc(size_t, size_t);
void* __libc_realloc(void*, size_t);
void* __libc_memalign(size_t, size_t);
}

namespace {

uint64_t early_count;
uint64_t* counter = &early_count;

__attribute__((constructor)) void MapCounter() {
  const char* path = getenv("ALLOC_COUNT_FILE");
  if (path == nullptr) return;
  int fd = open(path, O_RDWR | O_CREAT, 0600);
  if (fd < 0) return;
  if (ftruncate(fd, 4096) == 0) {
    void* p = mmap(nullptr, 4096, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (p != MAP_FAILED) {
      __atomic_store_n(static_cast<uint64_t*>(p), early_count, __ATOMIC_RELAXED);
      counter = static_cast<uint64_t*>(p);
    }
  }
  close(fd);
}

void count() { __atomic_fetch_add(counter, 1, __ATOMIC_RELAXED); }

}  // namespace

extern "C" {

void* malloc(size_t n) {
  count();
  return __libc_malloc(n);
}
void* calloc(size_t a, size_t b) {
  count();
  return __libc_calloc(a, b);
}
void* realloc(void* p, size_t n) {
  count();
  return __libc_realloc(p, n);
}
void* memalign(size_t a, size_t n) {
  count();
  return __libc_memalign(a, n);
}
void* aligned_alloc(size_t a, size_t n) {
  count();
  return __libc_memalign(a, n);
}
int posix_memalign(void** out, size_t a, size_t n) {
  count();
  void* p = __libc_memalign(a, n);
  if (p == nullptr) return 12;  // ENOMEM
  *out = p;
  return 0;
}

}  // extern "C"
