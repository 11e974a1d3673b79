#include "host/linux/priority_inheriting_mutex.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>

namespace zazo {

PriorityInheritingMutex::PriorityInheritingMutex() {
  pthread_mutexattr_t attr;
  pthread_mutexattr_init(&attr);
  pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE);
  inherits_ = pthread_mutexattr_setprotocol(&attr, PTHREAD_PRIO_INHERIT) == 0;
  if (pthread_mutex_init(&mutex_, &attr) != 0) {
    // Without the protocol a recursive lock is still a correct gate.
    pthread_mutexattr_setprotocol(&attr, PTHREAD_PRIO_NONE);
    inherits_ = false;
    if (pthread_mutex_init(&mutex_, &attr) != 0) {
      std::fputs("zazo: cannot create the interrupt gate's lock\n", stderr);
      std::abort();
    }
  }
  pthread_mutexattr_destroy(&attr);
}

PriorityInheritingMutex::~PriorityInheritingMutex() { pthread_mutex_destroy(&mutex_); }

// A recursive lock fails only on a recursion count overflow, and unlock only
// when the caller does not hold it: both are programming errors.
void PriorityInheritingMutex::lock() {
  if (pthread_mutex_lock(&mutex_) != 0) std::abort();
}

bool PriorityInheritingMutex::try_lock() {
  const int error = pthread_mutex_trylock(&mutex_);
  if (error == EBUSY) return false;
  if (error != 0) std::abort();
  return true;
}

void PriorityInheritingMutex::unlock() {
  if (pthread_mutex_unlock(&mutex_) != 0) std::abort();
}

}  // namespace zazo
