#ifndef ZAZO_HOST_ZAZOD_DAEMON_WATCHDOG_H_
#define ZAZO_HOST_ZAZOD_DAEMON_WATCHDOG_H_

#include <chrono>
#include <functional>
#include <memory>

#include "host/zazod/daemon/heartbeats.h"
#include "host/zazod/net/boost_asio.h"
#include "host/zazod/net/network_loops.h"

namespace zazo::zazod {

// Feeds the service manager's watchdog while zazod's loops turn. Every
// interval, on the driver thread, a round: if every loop (the driver
// thread's, each network loop) ran the probe of the last round, `alive` is
// called (the notifier's WATCHDOG=1); then each loop gets a probe for the
// next. A loop that hangs stops the calls, and the manager restarts zazod.
// Every network loop is asked: a loop that hangs stalls its own
// connections only, and that is reason enough.
//
// Driver thread only; the loops must outlive the watchdog's last round.
class Watchdog {
 public:
  Watchdog(boost::asio::io_context& driver_io, NetworkLoops& network, std::function<void()> alive);

  // Runs a round every `interval`; nothing for an interval of zero.
  void Start(std::chrono::microseconds interval);
  void Stop();
  // One round, as the timer runs it.
  void Round();

 private:
  void Arm();

  boost::asio::io_context& driver_io_;
  NetworkLoops& network_;
  std::function<void()> alive_;
  Heartbeats heartbeats_;
  std::chrono::microseconds interval_{0};
  std::unique_ptr<boost::asio::steady_timer> timer_;
  bool stopped_ = false;
};

}  // namespace zazo::zazod

#endif  // ZAZO_HOST_ZAZOD_DAEMON_WATCHDOG_H_
