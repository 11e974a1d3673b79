#ifndef ZAZO_HOST_COMMON_ATOMIC_FILE_H_
#define ZAZO_HOST_COMMON_ATOMIC_FILE_H_

#include <string>
#include <string_view>

#include "platform/status.h"

namespace zazo::zazod {

// Writes `text` to `path` atomically: a temporary file beside it, flushed,
// then renamed over it. A reader sees no file, the old one or the whole new
// one, never a part. On failure nothing is left beside `path`, and the
// message names the path and the reason.
Status WriteFileAtomically(const std::string& path, std::string_view text);

}  // namespace zazo::zazod

#endif  // ZAZO_HOST_COMMON_ATOMIC_FILE_H_
