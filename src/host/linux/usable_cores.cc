/*
 * Works out how many cores the process can keep busy, from the scheduler's affinity mask and the
 * cgroup file system. UsableCores reads the process's cgroup text and passes it to
 * CgroupQuotaCores, which picks a path for v2 and one for v1's cpu controller, lists the
 * directories up to the root and keeps the smallest quota found. A source that can't be read sets
 * no limit, and the result is at least one core. Nothing is cached, so each call reads the files
 * again.
 */
#include "host/linux/usable_cores.h"

#include <sched.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <vector>

namespace zazo {
namespace {

bool ReadFile(const std::string& path, std::string* out) {
  std::ifstream in(path);
  if (!in) return false;
  std::ostringstream text;
  text << in.rdbuf();
  *out = text.str();
  return true;
}

// The cgroup path of one hierarchy in /proc/self/cgroup's text: the v2 line
// ("0::/path") when `controller` is empty, else the v1 line naming it
// ("4:cpu,cpuacct:/path").
std::optional<std::string> CgroupPath(std::string_view self_cgroup, std::string_view controller) {
  std::istringstream lines{std::string(self_cgroup)};
  for (std::string line; std::getline(lines, line);) {
    const std::size_t a = line.find(':');
    // Only the first two colons split the line, so a path with colons stays whole: in
    // "4:cpu,cpuacct:/path" they sit at 1 and 13, and the 11 characters between are the
    // controllers.
    const std::size_t b = a == std::string::npos ? a : line.find(':', a + 1);
    if (b == std::string::npos) continue;
    const std::string_view controllers = std::string_view(line).substr(a + 1, b - a - 1);
    const std::string path = line.substr(b + 1);
    if (controller.empty()) {
      if (controllers.empty()) return path;
      continue;
    }
    std::size_t start = 0;
    // Compares whole names, so "cpu" doesn't match "cpuacct". After the last name start becomes
    // size + 1, which ends the loop.
    while (start <= controllers.size()) {
      std::size_t end = controllers.find(',', start);
      if (end == std::string_view::npos) end = controllers.size();
      if (controllers.substr(start, end - start) == controller) return path;
      start = end + 1;
    }
  }
  return std::nullopt;
}

// The directories from `path` (a cgroup path) up to the hierarchy's root.
std::vector<std::string> UpToRoot(const std::string& mount, std::string path) {
  std::vector<std::string> dirs;
  // "/a/b" yields the mount plus "/a/b", then plus "/a", then the mount itself; an empty path
  // yields the mount alone.
  for (;;) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    dirs.push_back(mount + (path == "/" ? "" : path));
    if (path.empty() || path == "/") break;
    const std::size_t slash = path.rfind('/');
    path = slash == 0 || slash == std::string::npos ? "/" : path.substr(0, slash);
  }
  return dirs;
}

// The tightest quota, in cores, along `dirs`: v2's "QUOTA PERIOD" or v1's
// two files; "max" and -1 are none.
std::optional<double> TightestQuota(const std::vector<std::string>& dirs, bool v2) {
  std::optional<double> tightest;
  for (const std::string& dir : dirs) {
    double quota = -1, period = 0;
    std::string text;
    if (v2) {
      if (!ReadFile(dir + "/cpu.max", &text)) continue;
      std::istringstream in(text);
      std::string q;
      in >> q >> period;
      // A "max" or a missing period skips this directory, yet its parents are still read, as a
      // limit there binds too.
      if (q == "max" || !in) continue;
      quota = std::atof(q.c_str());
    } else {
      std::string p;
      if (!ReadFile(dir + "/cpu.cfs_quota_us", &text) ||
          !ReadFile(dir + "/cpu.cfs_period_us", &p)) {
        continue;
      }
      quota = std::atof(text.c_str());
      period = std::atof(p.c_str());
    }
    // Drops v1's -1 and keeps a zero period out of the division; 150000 over 100000 gives 1.5.
    if (quota <= 0 || period <= 0) continue;
    const double cores = quota / period;
    if (!tightest || cores < *tightest) tightest = cores;
  }
  return tightest;
}

}  // namespace

std::optional<unsigned> CgroupQuotaCores(const std::string& root, std::string_view self_cgroup) {
  std::optional<double> cores;
  if (std::optional<std::string> path = CgroupPath(self_cgroup, "")) {
    for (const std::string& mount : {root, root + "/unified"}) {
      if (std::optional<double> q = TightestQuota(UpToRoot(mount, *path), true)) {
        cores = cores ? std::min(*cores, *q) : *q;
      }
    }
  }
  if (std::optional<std::string> path = CgroupPath(self_cgroup, "cpu")) {
    for (const std::string& mount : {root + "/cpu", root + "/cpu,cpuacct"}) {
      if (std::optional<double> q = TightestQuota(UpToRoot(mount, *path), false)) {
        cores = cores ? std::min(*cores, *q) : *q;
      }
    }
  }
  // Taking off 1e-9 before rounding up keeps a quotient such as 2.0000000001 at 2, while 0.5 still
  // becomes 1.
  if (!cores) return std::nullopt;
  // A quota of 1.5 cores keeps two threads busy three quarters of the time.
  return std::max(1u, static_cast<unsigned>(std::ceil(*cores - 1e-9)));
}

std::string CoreBudget::Describe() const {
  std::string text = std::to_string(usable) + (usable == 1 ? " core" : " cores");
  if (quota_cores && (affinity == 0 || *quota_cores < affinity)) {
    text += " (a CPU quota)";
  }
  return text;
}

CoreBudget UsableCores() {
  CoreBudget budget;
  cpu_set_t set;
  CPU_ZERO(&set);
  // On failure affinity stays 0, for unknown, and the quota alone decides; with neither, the
  // result is 1.
  if (::sched_getaffinity(0, sizeof set, &set) == 0) {
    budget.affinity = static_cast<unsigned>(CPU_COUNT(&set));
  }
  std::string self;
  if (ReadFile("/proc/self/cgroup", &self)) {
    budget.quota_cores = CgroupQuotaCores("/sys/fs/cgroup", self);
  }
  unsigned usable = budget.affinity;
  if (budget.quota_cores && (usable == 0 || *budget.quota_cores < usable)) {
    usable = *budget.quota_cores;
  }
  budget.usable = std::max(1u, usable);
  return budget;
}

}  // namespace zazo
