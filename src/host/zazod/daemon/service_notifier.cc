/*
 * Sends each state as newline-separated KEY=value text through libsystemd, ignoring the results so
 * that a failed notice never stops the daemon.
 */
#include "host/zazod/daemon/service_notifier.h"

#include <systemd/sd-daemon.h>
#include <time.h>

namespace zazo::zazod {

void ServiceNotifier::Ready(const std::string& status) const {
  // The 0 keeps $NOTIFY_SOCKET in the environment; unsetting it would silence every later notice.
  sd_notifyf(0, "READY=1\nSTATUS=%s", status.c_str());
}

void ServiceNotifier::Reloading() const {
  // The monotonic time lets a manager that knows Type=notify-reload tell
  // this reload from an earlier one.
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  // Folded into microseconds: 2 s and 500,000 ns give 2,000,500.
  const unsigned long long usec = static_cast<unsigned long long>(now.tv_sec) * 1000000ULL +
                                  static_cast<unsigned long long>(now.tv_nsec) / 1000ULL;
  sd_notifyf(0, "RELOADING=1\nSTATUS=reloading the driver\nMONOTONIC_USEC=%llu", usec);
}

void ServiceNotifier::Stopping() const { sd_notify(0, "STOPPING=1\nSTATUS=stopping"); }

void ServiceNotifier::Alive() const { sd_notify(0, "WATCHDOG=1"); }

std::chrono::microseconds ServiceNotifier::WatchdogInterval() {
  std::uint64_t usec = 0;
  // Zero means no watchdog and a negative value an error; both end as a zero interval.
  if (sd_watchdog_enabled(0, &usec) <= 0) return std::chrono::microseconds(0);
  return std::chrono::microseconds(usec / 2);
}

}  // namespace zazo::zazod
