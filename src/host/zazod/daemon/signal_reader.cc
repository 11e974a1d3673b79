/*
 * Blocks the chosen signals, opens a signalfd for them and keeps one asynchronous read pending on
 * it. Each completed read passes its signal number to the handler and then starts the next.
 */
#include "host/zazod/daemon/signal_reader.h"

#include <pthread.h>
#include <signal.h>

#include <cerrno>
#include <utility>

namespace zazo::zazod {

Status SignalReader::Start(const std::vector<int>& signals, Handler handler) {
  sigset_t set;
  sigemptyset(&set);
  for (int signal_number : signals) sigaddset(&set, signal_number);
  // Block before opening the signalfd: an unblocked signal would take its normal action instead of
  // waiting to be read. pthread_sigmask returns its error and does not set errno.
  if (int error = pthread_sigmask(SIG_BLOCK, &set, nullptr); error != 0) {
    return Status::Error(StatusCode::kUnavailable, "cannot block the signals: " + ErrnoText(error));
  }
  const int fd = ::signalfd(-1, &set, SFD_NONBLOCK | SFD_CLOEXEC);
  if (fd < 0) {
    return Status::Error(StatusCode::kUnavailable, "cannot read the signals: " + ErrnoText(errno));
  }
  descriptor_.assign(fd);
  handler_ = std::move(handler);
  ReadNext();
  return Status::Ok();
}

void SignalReader::ReadNext() {
  // info_ is the only buffer, so a second read must not start before this one completes.
  boost::asio::async_read(descriptor_, boost::asio::buffer(&info_, sizeof info_),
                          [this](const boost::system::error_code& ec, std::size_t) {
                            if (ec) return;  // stopped
                            handler_(static_cast<int>(info_.ssi_signo));
                            // The handler may itself have called Stop, which closes the
                            // descriptor.
                            if (descriptor_.is_open()) ReadNext();
                          });
}

void SignalReader::Stop() {
  boost::system::error_code ignored;
  descriptor_.close(ignored);
}

}  // namespace zazo::zazod
