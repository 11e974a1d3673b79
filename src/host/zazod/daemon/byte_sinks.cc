#include "host/zazod/daemon/byte_sinks.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>

#include "host/zazod/net/pseudo_terminal.h"

namespace zazo::zazod {

Status FdSink::Open(const std::string& where, std::unique_ptr<FdSink>* out) {
  if (where == "pty") {
    // Holding the terminal's end open keeps bytes for a reader that comes
    // later, and raw mode hands them over unchanged (no CR/LF mapping, no
    // echo back into the sink).
    PseudoTerminal pty;
    if (Status s = OpenPseudoTerminal(0, &pty); !s.ok()) return s;
    termios t{};
    if (::tcgetattr(pty.slave, &t) == 0) {
      ::cfmakeraw(&t);
      ::tcsetattr(pty.slave, TCSANOW, &t);
    }
    out->reset(new FdSink(pty.master, pty.slave, "pseudo-terminal " + pty.name));
    return Status::Ok();
  }
  struct stat st {};
  if (::stat(where.c_str(), &st) == 0 && S_ISFIFO(st.st_mode)) {
    int fd = ::open(where.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return Status::FromErrno("cannot open FIFO " + where, errno);
    out->reset(new FdSink(fd, -1, "FIFO " + where));
    return Status::Ok();
  }
  // Appending: a user who empties the file while zazod runs (`: > port-a.bin`)
  // gets the bytes from then on, not a hole of zeros up to the old offset.
  int fd = ::open(where.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_APPEND | O_CLOEXEC, 0644);
  if (fd < 0) return Status::FromErrno("cannot open " + where, errno);
  out->reset(new FdSink(fd, -1, "file " + where));
  return Status::Ok();
}

FdSink::~FdSink() {
  ::close(fd_);
  if (keep_fd_ >= 0) ::close(keep_fd_);
}

void FdSink::Transmit(int, std::uint8_t byte, const sim::LineSettings&) {
  ssize_t n;
  do {
    n = ::write(fd_, &byte, 1);
  } while (n < 0 && errno == EINTR);
  if (n != 1) ++dropped_;
}

}  // namespace zazo::zazod
