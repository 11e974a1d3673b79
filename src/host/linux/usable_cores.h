#ifndef ZAZO_HOST_LINUX_USABLE_CORES_H_
#define ZAZO_HOST_LINUX_USABLE_CORES_H_

#include <optional>
#include <string>
#include <string_view>

namespace zazo {

// The cores this process may run on: the CPUs of its affinity mask, and no
// more than its cgroup's CPU quota allows (cgroup v2 `cpu.max`, v1
// `cpu.cfs_quota_us` / `cpu.cfs_period_us`, the tightest along the path to
// the root), rounded up to whole cores.
struct CoreBudget {
  unsigned affinity = 0;                // CPUs in the affinity mask (0: unknown)
  std::optional<unsigned> quota_cores;  // the quota's cores, when there is one
  unsigned usable = 1;                  // the smaller of the two, at least 1

  // For the log: "4 cores", "2 cores (a CPU quota)".
  std::string Describe() const;
};

// The quota's cores for a process whose /proc/self/cgroup reads
// `self_cgroup`, with the cgroup file systems mounted under `root` (v2 at
// root itself or at root/unified, v1's cpu controller at root/cpu or
// root/cpu,cpuacct). Nothing when no quota applies or nothing can be read.
std::optional<unsigned> CgroupQuotaCores(const std::string& root, std::string_view self_cgroup);

// This process's budget, from sched_getaffinity and the files under
// /proc/self/cgroup and /sys/fs/cgroup.
CoreBudget UsableCores();

}  // namespace zazo

#endif  // ZAZO_HOST_LINUX_USABLE_CORES_H_
