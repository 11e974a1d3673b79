#ifndef ZAZO_HOST_COMMON_SESSION_ID_H_
#define ZAZO_HOST_COMMON_SESSION_ID_H_

#include <atomic>
#include <cstdint>

namespace zazo::zazod {

// Names one client session of any server (rotctld, rigctld, a serial
// rotor line, the page's socket) for as long as the process lives; 0 is
// never handed out. What kind of session an id names is for the record
// that keeps it to say, never for the id's bits.
using SessionId = std::uint64_t;

// The one source of session ids: every server draws from the same
// sequence, so an id names one session across all of them. 64 bits do not
// wrap in the life of a process. Any thread.
class SessionIds {
 public:
  SessionId Next() { return next_.fetch_add(1, std::memory_order_relaxed); }

 private:
  std::atomic<SessionId> next_{1};
};

}  // namespace zazo::zazod

#endif  // ZAZO_HOST_COMMON_SESSION_ID_H_
