#ifndef ZAZO_HOST_STATUS_H_
#define ZAZO_HOST_STATUS_H_

#include <string>
#include <utility>

namespace zazo {

// The outcome of a host-side operation: success, or a failure with one line
// of text for the user (what failed, on which file or port, and why).
class Status {
 public:
  Status() = default;
  static Status Ok() { return Status(); }
  static Status Error(std::string message) { return Status(std::move(message)); }
  // A failure of a system call: "<what>: <strerror(error)>".
  static Status FromErrno(const std::string& what, int error);

  bool ok() const { return !failed_; }
  const std::string& message() const { return message_; }

 private:
  explicit Status(std::string message) : failed_(true), message_(std::move(message)) {}
  bool failed_ = false;
  std::string message_;
};

}  // namespace zazo

#endif  // ZAZO_HOST_STATUS_H_
