#ifndef ZAZO_HOST_LINUX_THREAD_SIGNALS_H_
#define ZAZO_HOST_LINUX_THREAD_SIGNALS_H_

namespace zazo {

// Blocks every signal in the calling thread. The daemon's helper threads
// (the tick, the network threads, the log's writer) call it first, so the
// kernel delivers the process's signals to the driver thread alone, which
// owns their handling. A signal that lands on a helper thread instead may
// run its handler late (a sanitizer's runtime defers it until the thread
// next calls into it), and a stop that arrives late is a stop lost.
void BlockAllSignalsInThisThread();

}  // namespace zazo

#endif  // ZAZO_HOST_LINUX_THREAD_SIGNALS_H_
