#include "host/linux/privileges.h"

#include <gtest/gtest.h>
#include <linux/capability.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>

namespace zazo::zazod {
namespace {

// What a forked child reports by its exit code; the parent's own
// capabilities and memory stay as they were.
template <typename Body>
int InChild(Body body) {
  const pid_t pid = ::fork();
  if (pid == 0) ::_exit(body());
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(PrivilegesTest, DroppingCapabilitiesLeavesNone) {
  const int result = InChild([] {
    if (!DropCapabilities().ok()) return 2;
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct held[_LINUX_CAPABILITY_U32S_3] = {};
    if (::syscall(SYS_capget, &header, held) != 0) return 3;
    for (const auto& d : held) {
      if (d.effective != 0 || d.permitted != 0 || d.inheritable != 0) return 1;
    }
    // Root without its capabilities cannot take them back.
    __user_cap_data_struct all[_LINUX_CAPABILITY_U32S_3] = {};
    all[0].effective = all[0].permitted = ~0u;
    return ::syscall(SYS_capset, &header, all) == 0 ? 4 : 0;
  });
  EXPECT_EQ(result, 0);
}

TEST(PrivilegesTest, LockedMemoryShowsInTheProcessStatus) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "the sanitizers make mlockall do nothing";
#endif
  const int result = InChild([] {
    const Status s = LockMemory();
    if (!s.ok()) return s.code() == StatusCode::kPermissionDenied ? 5 : 2;
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
      if (line.rfind("VmLck:", 0) == 0) return std::stol(line.substr(6)) > 0 ? 0 : 1;
    }
    return 3;
  });
  if (result == 5) GTEST_SKIP() << "this process may not lock memory";
  EXPECT_EQ(result, 0);
}

// The card's path locks the memory and then gives up its capabilities:
// memory allocated afterwards must still come, however much of it.
TEST(PrivilegesTest, MemoryLockedBeforeTheCapabilitiesGoStillGrows) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "the sanitizers make mlockall do nothing";
#endif
  const int result = InChild([] {
    if (!LockMemory().ok()) return 5;
    if (!DropCapabilities().ok()) return 2;
    const std::size_t size = 64u << 20;
    char* block = static_cast<char*>(std::malloc(size));
    if (block == nullptr) return 1;
    for (std::size_t i = 0; i < size; i += 4096) block[i] = 1;
    std::free(block);
    return 0;
  });
  if (result == 5) GTEST_SKIP() << "this process may not lock memory";
  EXPECT_EQ(result, 0);
}

}  // namespace
}  // namespace zazo::zazod
