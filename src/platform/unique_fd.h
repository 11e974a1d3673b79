#ifndef ZAZO_PLATFORM_UNIQUE_FD_H_
#define ZAZO_PLATFORM_UNIQUE_FD_H_

#include "platform/file_operations.h"

namespace zazo {

// Owns a file descriptor and closes it on every exit path, through `files`
// (the system's calls, or a test's that watches them), which must outlive
// it. A negative descriptor (a failed open) is held and never closed.
class UniqueFd {
 public:
  explicit UniqueFd(int fd, FileOperations& files = FileOperations::System())
      : files_(files), fd_(fd) {}
  ~UniqueFd() {
    if (fd_ >= 0) files_.Close(fd_);
  }
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;
  int get() const { return fd_; }
  // Closes now and gives close's result: on some file systems close is
  // where a delayed write error shows up. The descriptor is given up
  // either way.
  int Close() {
    const int rc = files_.Close(fd_);
    fd_ = -1;
    return rc;
  }

 private:
  FileOperations& files_;
  int fd_;
};

}  // namespace zazo

#endif  // ZAZO_PLATFORM_UNIQUE_FD_H_
