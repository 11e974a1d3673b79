#ifndef ZAZO_HOST_LINUX_THREAD_NAME_H_
#define ZAZO_HOST_LINUX_THREAD_NAME_H_

#include <string>

namespace zazo {

// zazod's threads, by the name each carries (ps -L, top -H, gdb, the
// journal's thread field): one name per role, the same in code and
// comments.
inline constexpr const char* kDriverThreadName = "zazod-driver";    // every call into the library
inline constexpr const char* kTickThreadName = "zazod-tick";        // the timer thread
inline constexpr const char* kLogThreadName = "zazod-log";          // the log's writer
inline constexpr const char* kJournalThreadName = "zazod-journal";  // the pass journal's writer
// Network thread i is "zazod-net-<i>".
std::string NetworkThreadName(unsigned index);

// Names the calling thread; the kernel keeps the first 15 characters.
void NameThisThread(const std::string& name);

// The calling thread's name ("" when it cannot be read).
std::string ThisThreadName();

}  // namespace zazo

#endif  // ZAZO_HOST_LINUX_THREAD_NAME_H_
