#ifndef ZAZO_HOST_ZAZOD_DAEMON_BYTE_SINKS_H_
#define ZAZO_HOST_ZAZOD_DAEMON_BYTE_SINKS_H_

#include <memory>
#include <string>

#include "platform/status.h"
#include "sim/byte_sink.h"

namespace zazo::zazod {

// Where a simulated UART's bytes go in the daemon: a file descriptor that
// each transmitted byte is written to at once, in order.
//
// - a regular file (created or emptied at start, so it holds exactly this
//   run's bytes),
// - an existing FIFO (opened read-write, so neither the open nor a write
//   waits for a reader; bytes written while the pipe is full are dropped),
// - "pty": a new pseudo-terminal in raw mode; its name is in description().
//   Bytes are kept while no one has it open, up to the terminal's buffer.
//
// A byte that cannot be written (full pipe, full terminal) is dropped and
// counted; the driver must never wait on a sink. Host thread only.
class FdSink : public sim::ByteSink {
 public:
  static Status Open(const std::string& where, std::unique_ptr<FdSink>* out);
  ~FdSink() override;
  FdSink(const FdSink&) = delete;
  FdSink& operator=(const FdSink&) = delete;

  void Transmit(int controller, std::uint8_t byte, const sim::LineSettings& line) override;

  // "file PATH", "FIFO PATH" or "pseudo-terminal /dev/pts/N".
  const std::string& description() const { return description_; }
  long dropped() const { return dropped_; }

 private:
  FdSink(int fd, int keep_fd, std::string description)
      : fd_(fd), keep_fd_(keep_fd), description_(std::move(description)) {}

  int fd_;
  int keep_fd_;  // the pty's own end, held open so its buffer survives readers coming and going
  std::string description_;
  long dropped_ = 0;
};

}  // namespace zazo::zazod

#endif  // ZAZO_HOST_ZAZOD_DAEMON_BYTE_SINKS_H_
