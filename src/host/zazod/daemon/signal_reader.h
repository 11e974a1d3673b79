#ifndef ZAZO_HOST_ZAZOD_DAEMON_SIGNAL_READER_H_
#define ZAZO_HOST_ZAZOD_DAEMON_SIGNAL_READER_H_

#include <sys/signalfd.h>

#include <functional>
#include <vector>

#include "host/zazod/net/boost_asio.h"
#include "platform/status.h"

namespace zazo::zazod {

// The daemon's signals, read as data on one loop (a signalfd) rather than
// caught by a handler. Start blocks them in the calling thread; every other
// thread of zazod blocks all signals (BlockAllSignalsInThisThread), so
// each one waits in the kernel until this reader takes it, and none is
// lost or run late on whichever thread the kernel happened to pick.
class SignalReader {
 public:
  using Handler = std::function<void(int signal_number)>;

  explicit SignalReader(boost::asio::io_context& io) : descriptor_(io) {}

  // Calls `handler` on the loop, once for each of `signals` that arrives,
  // until Stop. Signals that arrive after Stop stay blocked and pending.
  Status Start(const std::vector<int>& signals, Handler handler);
  void Stop();

 private:
  void ReadNext();

  boost::asio::posix::stream_descriptor descriptor_;
  signalfd_siginfo info_{};
  Handler handler_;
};

}  // namespace zazo::zazod

#endif  // ZAZO_HOST_ZAZOD_DAEMON_SIGNAL_READER_H_
