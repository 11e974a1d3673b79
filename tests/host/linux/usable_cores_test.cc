/*
 * Checks the two limits on how many cores may be used. The quota cases write a small cgroup tree
 * into a temporary directory and hand its root, with the text of a self-cgroup file, to
 * CgroupQuotaCores. The affinity case works on the real machine: it narrows the calling thread's
 * mask, calls UsableCores and puts the mask back.
 */
#include "host/linux/usable_cores.h"

#include <gtest/gtest.h>
#include <sched.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "support/temp_dir.h"

namespace zazo {
namespace {

// A cgroup tree under a temporary root: each file is (path under the root,
// text).
struct QuotaCase {
  const char* what;
  const char* self_cgroup;
  std::vector<std::pair<std::string, std::string>> files;
  // Empty when no quota applies or none can be read, as with "max", -1, a missing file or garbage.
  std::optional<unsigned> cores;
};

TEST(CgroupQuotaCores, TheTightestQuotaAlongThePathInWholeCores) {
  // Cores are quota over period, rounded up: 150000/100000 gives 2, 10000/100000 gives 1. With
  // several levels the smallest wins.
  const QuotaCase cases[] = {
      {"v2, no quota", "0::/svc\n", {{"svc/cpu.max", "max 100000\n"}}, std::nullopt},
      {"v2, two cores", "0::/svc\n", {{"svc/cpu.max", "200000 100000\n"}}, 2},
      {"v2, a core and a half rounds up", "0::/svc\n", {{"svc/cpu.max", "150000 100000\n"}}, 2},
      {"v2, a tenth of a core is still one", "0::/svc\n", {{"svc/cpu.max", "10000 100000\n"}}, 1},
      {"v2, a parent's quota binds",
       "0::/a/b\n",
       {{"a/b/cpu.max", "max 100000\n"}, {"a/cpu.max", "300000 100000\n"}},
       3},
      {"v2, the child's tighter quota binds",
       "0::/a/b\n",
       {{"a/b/cpu.max", "100000 100000\n"}, {"a/cpu.max", "300000 100000\n"}},
       1},
      {"v2 under unified, as on a hybrid system",
       "1:cpu:/\n0::/svc\n",
       {{"unified/svc/cpu.max", "400000 100000\n"}},
       4},
      {"v1 cpu,cpuacct",
       "4:cpu,cpuacct:/job\n0::/\n",
       {{"cpu,cpuacct/job/cpu.cfs_quota_us", "250000\n"},
        {"cpu,cpuacct/job/cpu.cfs_period_us", "100000\n"}},
       3},
      {"v1, quota -1 is none",
       "4:cpuacct,cpu:/job\n",
       {{"cpu/job/cpu.cfs_quota_us", "-1\n"}, {"cpu/job/cpu.cfs_period_us", "100000\n"}},
       std::nullopt},
      {"no files", "0::/svc\n", {}, std::nullopt},
      {"garbage", "0::/svc\n", {{"svc/cpu.max", "lots\n"}}, std::nullopt},
      {"root cgroup's file", "0::/\n", {{"cpu.max", "100000 50000\n"}}, 2},
  };
  for (const QuotaCase& c : cases) {
    SCOPED_TRACE(c.what);
    testing::TempDir root;
    for (const auto& [path, text] : c.files) {
      std::filesystem::create_directories(std::filesystem::path(root.File(path)).parent_path());
      root.Write(path, text);
    }
    EXPECT_EQ(CgroupQuotaCores(root.path(), c.self_cgroup), c.cores);
  }
}

// The affinity mask binds: a thread pinned to two of its CPUs counts two.
TEST(UsableCores, FollowTheAffinityMask) {
  cpu_set_t all;
  ASSERT_EQ(::sched_getaffinity(0, sizeof all, &all), 0);
  if (CPU_COUNT(&all) < 2) GTEST_SKIP() << "needs two CPUs";
  cpu_set_t two;
  CPU_ZERO(&two);
  // Picks from the CPUs already allowed, since their numbers need not start at 0 or be contiguous.
  for (int cpu = 0, taken = 0; cpu < CPU_SETSIZE && taken < 2; ++cpu) {
    if (CPU_ISSET(cpu, &all)) {
      CPU_SET(cpu, &two);
      ++taken;
    }
  }
  ASSERT_EQ(::sched_setaffinity(0, sizeof two, &two), 0);
  const CoreBudget budget = UsableCores();
  // Restored before the checks, so a failing one cannot leave later tests pinned.
  ASSERT_EQ(::sched_setaffinity(0, sizeof all, &all), 0);
  EXPECT_EQ(budget.affinity, 2u);
  // The machine's own quota may be tighter: a quota of 1 gives 1, one of 4 still gives 2.
  EXPECT_EQ(budget.usable, budget.quota_cores ? std::min(2u, *budget.quota_cores) : 2u);
}

}  // namespace
}  // namespace zazo
