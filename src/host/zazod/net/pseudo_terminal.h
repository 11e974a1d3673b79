#ifndef ZAZO_HOST_ZAZOD_NET_PSEUDO_TERMINAL_H_
#define ZAZO_HOST_ZAZOD_NET_PSEUDO_TERMINAL_H_

#include <string>

#include "platform/status.h"

namespace zazo::zazod {

// A new pseudo-terminal, both ends open: `master` (non-blocking) is the
// daemon's end; `slave` is the terminal's end, which the daemon keeps open
// so bytes wait for a reader that comes later and a reader that closes and
// reopens the terminal never hangs it up. `name` is the terminal's path
// (/dev/pts/N). The caller owns both descriptors.
struct PseudoTerminal {
  int master = -1;
  int slave = -1;
  std::string name;
};

// `slave_flags` are added to O_RDWR | O_NOCTTY | O_CLOEXEC for the
// terminal's end. On failure nothing is left open.
Status OpenPseudoTerminal(int slave_flags, PseudoTerminal* out);

}  // namespace zazo::zazod

#endif  // ZAZO_HOST_ZAZOD_NET_PSEUDO_TERMINAL_H_
