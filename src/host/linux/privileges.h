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

}  // namespace zazo::zazod

#endif  // ZAZO_HOST_LINUX_PRIVILEGES_H_
