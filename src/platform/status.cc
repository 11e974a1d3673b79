/*
 * Turns errno values and error codes into Status failures. A fixed table picks the coarse code a
 * caller branches on, and the system's own text ends up in the message. Codes of the generic and
 * system categories take the same path as plain errno values, so they are classified alike.
 */
#include "platform/status.h"

#include <cerrno>
#include <cstring>

namespace zazo {

namespace {

// No input yields kOk, so FromErrno makes a failure even from 0.
StatusCode CodeForErrno(int error) {
  switch (error) {
    case 0:
      return StatusCode::kFailed;  // a failure whose cause the system did not say
    case ENOENT:
    case ENOTDIR:
    case ENXIO:
    case ENODEV:
      return StatusCode::kNotFound;
    case EACCES:
    case EPERM:
    case EROFS:
      return StatusCode::kPermissionDenied;
    case EADDRINUSE:
    case EBUSY:
    case EEXIST:
    case ETXTBSY:
      return StatusCode::kAlreadyInUse;
    case ECONNREFUSED:
    case ECONNRESET:
    case ECONNABORTED:
    case EPIPE:
    case ETIMEDOUT:
    case EHOSTUNREACH:
    case ENETUNREACH:
    case EADDRNOTAVAIL:
      return StatusCode::kUnavailable;
    case EMFILE:
    case ENFILE:
    case ENOMEM:
    case ENOSPC:
    case ENOBUFS:
    case EDQUOT:
      return StatusCode::kResourceExhausted;
    case EINVAL:
    case ENAMETOOLONG:
    case EISDIR:
    case ELOOP:
      return StatusCode::kInvalidArgument;
    default:
      return StatusCode::kIoError;
  }
}

}  // namespace

const char* StatusCodeName(StatusCode code) {
  switch (code) {
    case StatusCode::kOk:
      return "ok";
    case StatusCode::kFailed:
      return "failed";
    case StatusCode::kInvalidArgument:
      return "invalid argument";
    case StatusCode::kNotFound:
      return "not found";
    case StatusCode::kPermissionDenied:
      return "permission denied";
    case StatusCode::kAlreadyInUse:
      return "already in use";
    case StatusCode::kUnavailable:
      return "unavailable";
    case StatusCode::kResourceExhausted:
      return "resource exhausted";
    case StatusCode::kIoError:
      return "I/O error";
  }
  // Reached only by a value outside the enumerators, such as one cast from an integer.
  return "failed";
}

// The one place where errno becomes text.
std::string ErrnoText(int error) { return std::generic_category().message(error); }

Status Status::FromErrno(const std::string& what, int error) {
  return Status(CodeForErrno(error), what + ": " + ErrnoText(error));
}

Status Status::FromErrno(int error) { return Status(CodeForErrno(error), ErrnoText(error)); }

Status Status::FromErrorCode(const std::string& what, const std::error_code& error) {
  // An error_code tests false when its value is 0, whatever its category.
  if (!error) return Ok();
  if (error.category() == std::generic_category() || error.category() == std::system_category()) {
    return FromErrno(what, error.value());
  }
  // Numbers of other categories have their own meaning: a 2 here need not be ENOENT, so the errno
  // table must not see it.
  return Status(StatusCode::kIoError, what + ": " + error.message());
}

}  // namespace zazo
