#include "host/zazod/daemon/byte_sinks.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>

namespace zazo::zazod {

Status FdSink::Open(const std::string& where, std::unique_ptr<FdSink>* out) {
  if (where == "pty") {
    int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
    if (master < 0) return Status::FromErrno("cannot create a pseudo-terminal", errno);
    if (::grantpt(master) != 0 || ::unlockpt(master) != 0) {
      int e = errno;
      ::close(master);
      return Status::FromErrno("cannot unlock a pseudo-terminal", e);
    }
    const char* name = ::ptsname(master);
    std::string path = name != nullptr ? name : "";
    // Holding the terminal's end open keeps bytes for a reader that comes
    // later, and raw mode hands them over unchanged (no CR/LF mapping, no
    // echo back into the sink).
    int slave = path.empty() ? -1 : ::open(path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (slave < 0) {
      int e = errno;
      ::close(master);
      return Status::FromErrno("cannot open pseudo-terminal " + path, e);
    }
    termios t{};
    if (::tcgetattr(slave, &t) == 0) {
      ::cfmakeraw(&t);
      ::tcsetattr(slave, TCSANOW, &t);
    }
    out->reset(new FdSink(master, slave, "pseudo-terminal " + path));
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
