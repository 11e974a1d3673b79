#ifndef ZAZO_HOST_JOURNAL_SQLITE_MEMORY_H_
#define ZAZO_HOST_JOURNAL_SQLITE_MEMORY_H_

#include <cstddef>
#include <cstdint>

namespace zazo::journal {

// SQLite's memory, from an arena of its own instead of the heap: blocks
// of power-of-two sizes, carved from one anonymous mapping reserved at
// start and kept on free lists once freed, so a journal that writes the
// same kinds of rows pass after pass reuses the same blocks and zazod's
// steady state allocates nothing, on the journal thread as on the others.
// A request larger than the largest block, or one the arena has no room
// for, comes from the heap.
//
// Takes effect only before SQLite's first use in the process (the store
// calls it first); later calls do nothing. Thread-safe.
void UseSqliteArena();

struct SqliteArenaFigures {
  std::size_t reserved = 0;     // bytes of the mapping
  std::size_t carved = 0;       // bytes handed out at least once
  std::uint64_t from_heap = 0;  // requests the arena could not serve
  bool active = false;
};
SqliteArenaFigures ReadSqliteArena();

}  // namespace zazo::journal

#endif  // ZAZO_HOST_JOURNAL_SQLITE_MEMORY_H_
