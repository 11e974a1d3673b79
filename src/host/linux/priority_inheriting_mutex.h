#ifndef ZAZO_HOST_LINUX_PRIORITY_INHERITING_MUTEX_H_
#define ZAZO_HOST_LINUX_PRIORITY_INHERITING_MUTEX_H_

#include <pthread.h>

namespace zazo {

// A recursive lock whose holder runs at the priority of the highest thread
// waiting for it (PTHREAD_PRIO_INHERIT): the real-time timer thread waiting
// for the gate lifts the thread that holds it, so no normal thread can keep
// the holder from letting go. Recursive because the gate nests on one
// thread (a tick that sets a target takes it again). Meets Lockable.
class PriorityInheritingMutex {
 public:
  PriorityInheritingMutex();
  ~PriorityInheritingMutex();
  PriorityInheritingMutex(const PriorityInheritingMutex&) = delete;
  PriorityInheritingMutex& operator=(const PriorityInheritingMutex&) = delete;

  void lock();
  void unlock();
  // Takes the lock only if it is free or the caller holds it already;
  // never waits. True: taken (once more), unlock to let go.
  bool try_lock();

  // Whether the lock really inherits priority (false only where the system
  // refused the protocol; it is then a plain recursive lock).
  bool inherits_priority() const { return inherits_; }

 private:
  pthread_mutex_t mutex_;
  bool inherits_ = false;
};

}  // namespace zazo

#endif  // ZAZO_HOST_LINUX_PRIORITY_INHERITING_MUTEX_H_
