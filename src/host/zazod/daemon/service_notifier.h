#ifndef ZAZO_HOST_ZAZOD_DAEMON_SERVICE_NOTIFIER_H_
#define ZAZO_HOST_ZAZOD_DAEMON_SERVICE_NOTIFIER_H_

#include <chrono>
#include <string>

namespace zazo::zazod {

// Tells the service manager how zazod is doing (sd_notify): ready once the
// servers listen, reloading and ready again around a reload, stopping, and
// alive (the watchdog) while its loops turn. Under systemd with
// Type=notify, $NOTIFY_SOCKET names where the notices go; without it every
// call does nothing, so zazod runs the same anywhere. Any thread.
class ServiceNotifier {
 public:
  void Ready(const std::string& status) const;
  void Reloading() const;
  void Stopping() const;
  void Alive() const;

  // How often Alive() must come, half the service manager's watchdog time
  // ($WATCHDOG_USEC, for this process); zero when it asks for none.
  static std::chrono::microseconds WatchdogInterval();
};

}  // namespace zazo::zazod

#endif  // ZAZO_HOST_ZAZOD_DAEMON_SERVICE_NOTIFIER_H_
