/*
 * Sets and reads thread names through pthreads; a failed set is ignored.
 */
#include "host/linux/thread_name.h"

#include <pthread.h>

namespace zazo {

std::string NetworkThreadName(unsigned index) { return "zazod-net-" + std::to_string(index); }

// pthreads refuses a longer name outright, so it is cut first.
void NameThisThread(const std::string& name) {
  (void)::pthread_setname_np(::pthread_self(), name.substr(0, 15).c_str());
}

std::string ThisThreadName() {
  char name[16] = {};
  if (::pthread_getname_np(::pthread_self(), name, sizeof name) != 0) return {};
  return name;
}

}  // namespace zazo
