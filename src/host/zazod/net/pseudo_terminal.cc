/*
 * Creates the master, unlocks its slave, then looks up and opens the slave's path; the slave
 * cannot be opened before it is unlocked. `out` gets the descriptors only once both are open,
 * though its name may be set on failure too.
 */
#include "host/zazod/net/pseudo_terminal.h"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>

namespace zazo::zazod {

Status OpenPseudoTerminal(int slave_flags, PseudoTerminal* out) {
  const int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
  if (master < 0) return Status::FromErrno("cannot create a pseudo-terminal", errno);
  if (::grantpt(master) != 0 || ::unlockpt(master) != 0) {
    // Saved first, since close() may overwrite errno.
    const int e = errno;
    ::close(master);
    return Status::FromErrno("cannot unlock a pseudo-terminal", e);
  }
  const char* name = ::ptsname(master);
  out->name = name != nullptr ? name : "";
  const int slave = out->name.empty()
                        ? -1
                        : ::open(out->name.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC | slave_flags);
  if (slave < 0) {
    // With an empty name open() never ran, so errno says nothing about it.
    const int e = out->name.empty() ? ENOENT : errno;
    ::close(master);
    return Status::FromErrno("cannot open pseudo-terminal " + out->name, e);
  }
  out->master = master;
  out->slave = slave;
  return Status::Ok();
}

}  // namespace zazo::zazod
