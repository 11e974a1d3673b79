#ifndef ZAZO_PLATFORM_ATOMIC_FILE_H_
#define ZAZO_PLATFORM_ATOMIC_FILE_H_

#include <string>
#include <string_view>

#include "platform/file_operations.h"
#include "platform/status.h"

namespace zazo {

// Replacing a file so that a reader, a crash or a power loss finds either
// its old text or the new one, never a part: a temporary file beside it
// (".<name>.tmp.<pid>.<n>", created exclusively and never through a
// symbolic link planted in its place), written, flushed, renamed over the
// target, and the directory flushed so the rename lasts. The one way the
// project replaces a file: zlmdrv.ini, zazod's --port-file, the demo
// profile's first save.

// Replaces `path`, which lies in directory `dir`. An existing file's mode is
// kept; a new one gets 0666 less the umask. On failure the temporary file is
// gone, `path` is as it was, and the Status has the system's reason. The
// calls go through `files` (the system's by default).
Status ReplaceFileAtomically(const std::string& dir, const std::string& path, std::string_view text,
                             FileOperations& files = FileOperations::System());

// The same for a path whose directory is its own dirname, with a message
// that names the path: "cannot write <path>: <reason>".
Status WriteFileAtomically(const std::string& path, std::string_view text);

// Removes the temporary files of `file` in `dir` that writers killed before
// their rename left behind, but only those of processes that no longer
// exist: a live writer may be about to rename its file.
void RemoveStaleTemporaries(const std::string& dir, const std::string& file);

}  // namespace zazo

#endif  // ZAZO_PLATFORM_ATOMIC_FILE_H_
