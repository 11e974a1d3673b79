#include "host/zazod/daemon/logger.h"

#include <unistd.h>

namespace zazo::zazod {

void StderrLogger::Line(std::string_view text) {
  // One write per line so lines from the daemon and its children never
  // interleave mid-line on a shared stderr.
  std::string out = "zazod: ";
  out.append(text);
  out.push_back('\n');
  const char* p = out.data();
  std::size_t left = out.size();
  while (left > 0) {
    ssize_t n = ::write(STDERR_FILENO, p, left);
    if (n <= 0) return;
    p += n;
    left -= static_cast<std::size_t>(n);
  }
}

}  // namespace zazo::zazod
