/*
 * Gives SQLite an allocator that serves power-of-two blocks from one mapping and falls back to
 * malloc. UseSqliteArena maps the space and registers the functions; from then on Malloc pops a
 * free block of the right size or carves a new one, and Free pushes it back on its list. A header
 * in front of each block records where it came from, which is how Size, Realloc and Free tell the
 * two kinds apart. One mutex guards the lists and the carving position.
 */
#include "host/journal/sqlite_memory.h"

#include <sqlite3.h>
#include <sys/mman.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace zazo::journal {
namespace {

constexpr int kMinShift = 5;   // 32-byte blocks, header included
constexpr int kMaxShift = 20;  // 1 MiB blocks
// Address space only: pages are backed when first touched.
constexpr std::size_t kReserve = std::size_t{64} << 20;
constexpr std::uint32_t kFromArena = 0x5A41524E;  // "ZARN"
constexpr std::uint32_t kFromHeap = 0x5A484550;   // "ZHEP"

// Before each block, keeping the block 16-byte aligned.
struct Header {
  std::uint32_t origin;
  std::uint32_t shift;  // the block's size is 1 << shift, header included
  std::uint64_t size;   // heap blocks: the size asked for
};
static_assert(sizeof(Header) == 16);

struct Arena {
  std::mutex mu;
  char* base = nullptr;
  std::size_t used = 0;
  // Indexed by shift, each the head of a singly linked list whose links lie in the free blocks
  // themselves.
  void* free_lists[kMaxShift + 1] = {};
  // Atomic because FromHeap counts without holding the mutex.
  std::atomic<std::uint64_t> from_heap{0};
  bool active = false;
};

Arena& TheArena() {
  static Arena arena;  // never destroyed before SQLite's last free
  return arena;
}

// The smallest shift whose block holds n bytes plus the header: 100 needs 116, so shift 7 (128
// bytes), which leaves 112 usable.
int ShiftFor(int n) {
  const std::size_t total = static_cast<std::size_t>(n) + sizeof(Header);
  int shift = kMinShift;
  while ((std::size_t{1} << shift) < total) ++shift;
  return shift;
}

void* FromHeap(int n) {
  Arena& a = TheArena();
  a.from_heap.fetch_add(1, std::memory_order_relaxed);
  auto* h = static_cast<Header*>(std::malloc(sizeof(Header) + static_cast<std::size_t>(n)));
  if (h == nullptr) return nullptr;
  h->origin = kFromHeap;
  h->shift = 0;
  h->size = static_cast<std::uint64_t>(n);
  return h + 1;
}

void* Malloc(int n) {
  if (n <= 0) return nullptr;
  const int shift = ShiftFor(n);
  if (shift > kMaxShift) return FromHeap(n);
  Arena& a = TheArena();
  Header* h = nullptr;
  {
    std::lock_guard<std::mutex> hold(a.mu);
    if (void* p = a.free_lists[shift]) {
      // A free block's first bytes hold the link, not a header, so the header is written anew
      // below.
      std::memcpy(&a.free_lists[shift], p, sizeof(void*));
      h = static_cast<Header*>(p);
    } else if (a.used + (std::size_t{1} << shift) <= kReserve) {
      // Carved sizes are multiples of 32 and the mapping starts on a page, so the block stays
      // 16-byte aligned.
      h = reinterpret_cast<Header*>(a.base + a.used);
      a.used += std::size_t{1} << shift;
    }
  }
  if (h == nullptr) return FromHeap(n);
  h->origin = kFromArena;
  h->shift = static_cast<std::uint32_t>(shift);
  h->size = 0;
  return h + 1;
}

Header* HeaderOf(void* p) { return static_cast<Header*>(p) - 1; }

int Size(void* p) {
  if (p == nullptr) return 0;
  const Header* h = HeaderOf(p);
  if (h->origin == kFromHeap) return static_cast<int>(h->size);
  return static_cast<int>((std::size_t{1} << h->shift) - sizeof(Header));
}

void Free(void* p) {
  if (p == nullptr) return;
  Header* h = HeaderOf(p);
  if (h->origin == kFromHeap) {
    std::free(h);
    return;
  }
  // The link to the next free block takes the header's place.
  const std::uint32_t shift = h->shift;
  Arena& a = TheArena();
  std::lock_guard<std::mutex> hold(a.mu);
  void* next = a.free_lists[shift];
  std::memcpy(static_cast<void*>(h), &next, sizeof(void*));
  a.free_lists[shift] = h;
}

void* Realloc(void* p, int n) {
  if (p == nullptr) return Malloc(n);
  const int have = Size(p);
  // An arena block that is big enough stays where it is, even when shrinking. A heap block moves
  // through Malloc, so a smaller request can bring it back into the arena.
  if (n <= have && HeaderOf(p)->origin == kFromArena) return p;
  void* q = Malloc(n);
  // The old block is left untouched on failure and still belongs to the caller.
  if (q == nullptr) return nullptr;
  std::memcpy(q, p, static_cast<std::size_t>(have < n ? have : n));
  Free(p);
  return q;
}

// Tells SQLite what a request will really occupy, in step with Size for arena blocks: 100 becomes
// 112.
int Roundup(int n) {
  const int shift = ShiftFor(n);
  if (shift > kMaxShift) return (n + 7) & ~7;
  return static_cast<int>((std::size_t{1} << shift) - sizeof(Header));
}

int Init(void*) { return SQLITE_OK; }
void Shutdown(void*) {}

}  // namespace

void UseSqliteArena() {
  static std::once_flag once;
  std::call_once(once, [] {
    Arena& a = TheArena();
    void* base = ::mmap(nullptr, kReserve, PROT_READ | PROT_WRITE,
                        MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (base == MAP_FAILED) return;  // SQLite keeps the heap
    static const sqlite3_mem_methods kMethods = {Malloc,  Free, Realloc,  Size,
                                                 Roundup, Init, Shutdown, nullptr};
    if (sqlite3_config(SQLITE_CONFIG_MALLOC, &kMethods) != SQLITE_OK) {
      ::munmap(base, kReserve);  // SQLite was already in use
      return;
    }
    a.base = static_cast<char*>(base);
    a.active = true;
  });
}

SqliteArenaFigures ReadSqliteArena() {
  Arena& a = TheArena();
  SqliteArenaFigures f;
  std::lock_guard<std::mutex> hold(a.mu);
  f.active = a.active;
  f.reserved = a.active ? kReserve : 0;
  // Freed blocks do not lower this: it is the furthest the carving has reached.
  f.carved = a.used;
  f.from_heap = a.from_heap.load(std::memory_order_relaxed);
  return f;
}

}  // namespace zazo::journal
