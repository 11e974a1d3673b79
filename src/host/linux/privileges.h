#ifndef ZAZO_HOST_LINUX_PRIVILEGES_H_
#define ZAZO_HOST_LINUX_PRIVILEGES_H_

#include <string>

#include "platform/status.h"

namespace zazo::zazod {

// Becomes `user` for good: supplementary groups, group and user ids, real,
// effective and saved. The card's port permissions survive it (they belong
// to the threads, not to the ids), so zazod opens the ports as root and then
// serves its sockets unprivileged. Fails unless the process can change ids,
// or when any step does not stick.
Status DropPrivileges(const std::string& user);

// Gives up every capability the process holds (effective, permitted,
// inheritable and ambient), once what needed them is done: the card's
// ports are open (CAP_SYS_RAWIO) and the tick runs at its real-time
// priority (CAP_SYS_NICE). The port permissions and the priority stay: they
// belong to the threads already made. Fails when the kernel refuses.
Status DropCapabilities();

// Locks the process's memory, what it has and what it maps from now on, as
// each page is first touched (so a sanitizer's reserved shadow costs
// nothing): the real-time tick then never waits for a page to come back
// from swap. Raises RLIMIT_MEMLOCK to unlimited first, and locks nothing
// unless it is: under a limit, a later allocation past it would fail once
// the capabilities are dropped.
Status LockMemory();

}  // namespace zazo::zazod

#endif  // ZAZO_HOST_LINUX_PRIVILEGES_H_
