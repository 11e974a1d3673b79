#include "host/linux/sleeping_pause.h"

#include <sys/prctl.h>

#include <cerrno>
#include <ctime>

namespace zazo {

void SleepingPause::Pause(std::uint32_t micros) {
  if (micros <= kWakeEarlyMicros) return;
  thread_local bool slack_set = false;
  if (!slack_set) {
    // Per thread; a refusal leaves the default slack, which only makes the
    // margin a little thinner.
    ::prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
    slack_set = true;
  }
  const std::uint32_t sleep = micros - kWakeEarlyMicros;
  timespec left{static_cast<time_t>(sleep / 1'000'000),
                static_cast<long>(sleep % 1'000'000) * 1000};
  // A signal handled meanwhile cuts the sleep short; the rest is slept.
  while (::clock_nanosleep(CLOCK_MONOTONIC, 0, &left, &left) == EINTR) {
  }
}

}  // namespace zazo
