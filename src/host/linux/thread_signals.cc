/*
 * Adds a full set to the thread's mask, which threads it creates inherit.
 */
#include "host/linux/thread_signals.h"

#include <pthread.h>
#include <signal.h>

namespace zazo {

void BlockAllSignalsInThisThread() {
  sigset_t all;
  sigfillset(&all);
  pthread_sigmask(SIG_BLOCK, &all, nullptr);
}

}  // namespace zazo
