/*
 * Writes a sibling temporary file and renames it over the target, carrying the first errno through
 * cleanup into the returned status.
 */
#include "host/common/atomic_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace zazo::zazod {

Status WriteFileAtomically(const std::string& path, std::string_view text) {
  // Sharing the target's directory keeps the rename within one filesystem.
  const std::string temporary = path + ".tmp" + std::to_string(::getpid());
  int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return Status::FromErrno("cannot write " + path, errno);
  std::size_t done = 0;
  int error = 0;
  while (done < text.size()) {
    ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      error = errno;
      break;
    }
    done += static_cast<std::size_t>(n);
  }
  // The data must reach the disk before the rename exposes it.
  if (error == 0 && ::fsync(fd) != 0) error = errno;
  // The descriptor is closed even after a failure, but an earlier error wins.
  if (::close(fd) != 0 && error == 0) error = errno;
  if (error == 0 && ::rename(temporary.c_str(), path.c_str()) != 0) error = errno;
  if (error != 0) {
    ::unlink(temporary.c_str());
    return Status::FromErrno("cannot write " + path, error);
  }
  return Status::Ok();
}

}  // namespace zazo::zazod
