#ifndef ZAZO_HOST_LINUX_SLEEPING_PAUSE_H_
#define ZAZO_HOST_LINUX_SLEEPING_PAUSE_H_

#include <cstdint>

#include "platform/pause_hint.h"

namespace zazo {

// The Linux host's pause: the calling thread sleeps through a pause the
// driver offers, less kWakeEarlyMicros, so that it is polling again before
// the transmitter comes up (a sleeping thread wakes some tens of
// microseconds late here; the margin covers nearly every wake-up). A pause
// shorter than the margin returns at once. The first pause on a thread sets
// its timer slack to the least, so that its sleeps end on time rather than
// up to 50 us after. Any thread; nothing allocates.
class SleepingPause final : public PauseHint {
 public:
  static constexpr std::uint32_t kWakeEarlyMicros = 200;

  void Pause(std::uint32_t micros) override;
};

}  // namespace zazo

#endif  // ZAZO_HOST_LINUX_SLEEPING_PAUSE_H_
