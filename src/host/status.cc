#include "host/status.h"

#include <system_error>

namespace zazo {

// The one place where errno becomes text.
Status Status::FromErrno(const std::string& what, int error) {
  return Error(what + ": " + std::generic_category().message(error));
}

}  // namespace zazo
