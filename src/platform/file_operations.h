#ifndef ZAZO_PLATFORM_FILE_OPERATIONS_H_
#define ZAZO_PLATFORM_FILE_OPERATIONS_H_

#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>

namespace zazo {

// The system calls that replace a file (ReplaceFileAtomically), one method
// each, with the system's own contract: a negative result (or -1) with
// errno set says why not. The system's implementation is System(); a test
// wraps it to see the calls in their order or to make one of them fail.
// Any thread; the object must outlive the write that uses it.
class FileOperations {
 public:
  virtual ~FileOperations() = default;
  virtual int Open(const char* path, int flags, mode_t mode) = 0;
  virtual ssize_t Write(int fd, const void* data, std::size_t size) = 0;
  virtual int Fsync(int fd) = 0;
  virtual int Close(int fd) = 0;
  virtual int Fchmod(int fd, mode_t mode) = 0;
  virtual int Stat(const char* path, struct stat* st) = 0;
  virtual int Rename(const char* from, const char* to) = 0;
  virtual int Unlink(const char* path) = 0;

  // The real calls; never destroyed.
  static FileOperations& System();
};

}  // namespace zazo

#endif  // ZAZO_PLATFORM_FILE_OPERATIONS_H_
