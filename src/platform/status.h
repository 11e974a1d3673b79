#ifndef ZAZO_PLATFORM_STATUS_H_
#define ZAZO_PLATFORM_STATUS_H_

#include <string>
#include <system_error>
#include <utility>

namespace zazo {

// What kind of failure a Status reports, so that a caller can choose what to
// do (retry, back off, tell the user to fix a file) without reading the text.
enum class StatusCode {
  kOk = 0,
  kFailed,             // a failure not classified further
  kInvalidArgument,    // the caller's input is wrong: an option, a value, a line, a file's content
  kNotFound,           // a file, library, entry point, host or service that does not exist
  kPermissionDenied,   // the system refused for want of rights
  kAlreadyInUse,       // an address, port or file already held by someone else
  kUnavailable,        // a peer that refused, closed or did not answer in time
  kResourceExhausted,  // out of descriptors, memory or disk space
  kIoError,            // any other failure of a system call
};

// The name of a code, for logs and tests: "ok", "not found", ...
const char* StatusCodeName(StatusCode code);

// The system's text for an errno value ("No such file or directory"). The
// one place where errno becomes text; Status::FromErrno uses it, and code
// that keeps a reason as text (the profile store's log lines) calls it too.
std::string ErrnoText(int error);

// The outcome of a host-side operation (loader, profile store, servers, page,
// command line): success, or a failure with a code and one line of text for
// the user (what failed, on which file or port, and why). This is the one
// error type of the host side; the driver's own entry points keep the result
// codes their callers expect. A returned Status must be looked at: a caller
// that means to drop one says so with a (void) cast.
class [[nodiscard]] Status {
 public:
  Status() = default;
  static Status Ok() { return Status(); }
  // A failure with a code and a message; the code must not be kOk.
  static Status Error(StatusCode code, std::string message) {
    return Status(code == StatusCode::kOk ? StatusCode::kFailed : code, std::move(message));
  }
  // A failure not classified further.
  static Status Error(std::string message) {
    return Status(StatusCode::kFailed, std::move(message));
  }
  static Status InvalidArgument(std::string message) {
    return Status(StatusCode::kInvalidArgument, std::move(message));
  }
  static Status NotFound(std::string message) {
    return Status(StatusCode::kNotFound, std::move(message));
  }
  // A failure of a system call: "<what>: <the system's text for error>", with
  // the code that error falls under.
  static Status FromErrno(const std::string& what, int error);
  // The same with the system's text alone, for a caller that puts the
  // context (the file, the step) around the message itself.
  static Status FromErrno(int error);
  // A failure reported as an error code (Asio's, the standard library's):
  // errno values go through FromErrno; other categories keep their own text.
  static Status FromErrorCode(const std::string& what, const std::error_code& error);

  bool ok() const { return code_ == StatusCode::kOk; }
  StatusCode code() const { return code_; }
  const std::string& message() const { return message_; }

  // The same failure, its code kept, with words before its message
  // ("--board isa: "); an Ok status stays Ok.
  Status WithPrefix(const std::string& prefix) const {
    return ok() ? *this : Status(code_, prefix + message_);
  }
  // The same failure with more words after its message ("; try ..."); an Ok
  // status stays Ok.
  Status WithSuffix(const std::string& suffix) const {
    return ok() ? *this : Status(code_, message_ + suffix);
  }

 private:
  Status(StatusCode code, std::string message) : code_(code), message_(std::move(message)) {}
  StatusCode code_ = StatusCode::kOk;
  std::string message_;
};

}  // namespace zazo

#endif  // ZAZO_PLATFORM_STATUS_H_
