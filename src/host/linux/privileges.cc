#include "host/linux/privileges.h"

#include <grp.h>
#include <linux/capability.h>
#include <pwd.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <string>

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

Status DropCapabilities() {
  // Ambient capabilities would come back in a program zazod started.
  if (::prctl(PR_CAP_AMBIENT, PR_CAP_AMBIENT_CLEAR_ALL, 0, 0, 0) != 0 && errno != EINVAL) {
    return Status::FromErrno("cannot clear the ambient capabilities", errno);
  }
  __user_cap_header_struct header{};
  header.version = _LINUX_CAPABILITY_VERSION_3;
  header.pid = 0;
  __user_cap_data_struct none[_LINUX_CAPABILITY_U32S_3] = {};
  if (::syscall(SYS_capset, &header, none) != 0) {
    return Status::FromErrno("cannot drop the capabilities", errno);
  }
  return Status::Ok();
}

Status LockMemory() {
#ifdef MCL_ONFAULT
  // Locked memory counts against RLIMIT_MEMLOCK once the capabilities are
  // gone, and with MCL_FUTURE every later mapping is locked too: under a
  // finite limit, an allocation past it would fail. Lock only what no limit
  // bounds.
  const rlimit unlimited{RLIM_INFINITY, RLIM_INFINITY};
  (void)::setrlimit(RLIMIT_MEMLOCK, &unlimited);
  rlimit limit{};
  if (::getrlimit(RLIMIT_MEMLOCK, &limit) != 0) {
    return Status::FromErrno("cannot lock the memory", errno);
  }
  if (limit.rlim_cur != RLIM_INFINITY) {
    return Status::Error(StatusCode::kPermissionDenied,
                         "cannot lock the memory: RLIMIT_MEMLOCK is " +
                             std::to_string(limit.rlim_cur) + " bytes, not unlimited");
  }
  if (::mlockall(MCL_CURRENT | MCL_FUTURE | MCL_ONFAULT) != 0) {
    return Status::FromErrno("cannot lock the memory", errno);
  }
  return Status::Ok();
#else
  return Status::Error(StatusCode::kFailed, "cannot lock the memory: no MCL_ONFAULT");
#endif
}

}  // namespace zazo::zazod
