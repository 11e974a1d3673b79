#include "host/linux/privileges.h"

#include <grp.h>
#include <pwd.h>
#include <unistd.h>

#include <cerrno>

namespace zazo::zazod {

Status DropPrivileges(const std::string& user) {
  errno = 0;
  passwd* pw = ::getpwnam(user.c_str());
  if (pw == nullptr) {
    return errno != 0 ? Status::FromErrno("--user " + user, errno)
                      : Status::Error("--user " + user + ": no such user");
  }
  const uid_t uid = pw->pw_uid;
  const gid_t gid = pw->pw_gid;
  // Groups first: once the user id is gone, neither can be changed.
  if (::initgroups(user.c_str(), gid) != 0) {
    return Status::FromErrno(
        "--user " + user + ": cannot set its groups (zazod must start as root)", errno);
  }
  if (::setresgid(gid, gid, gid) != 0) {
    return Status::FromErrno("--user " + user + ": cannot set its group", errno);
  }
  if (::setresuid(uid, uid, uid) != 0) {
    return Status::FromErrno("--user " + user + ": cannot become that user", errno);
  }
  // A root that could take its ids back would make the drop worthless.
  if (uid != 0 && (::setuid(0) == 0 || ::geteuid() != uid)) {
    return Status::Error("--user " + user + ": root privileges could not be dropped");
  }
  return Status::Ok();
}

}  // namespace zazo::zazod
