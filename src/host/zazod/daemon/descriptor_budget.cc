/*
 * Measures the open-file limit against what the daemon wants and raises it where it can.
 * FitDescriptorLimit reads the limit, lets RaisedSoftLimit choose a higher soft value, asks the
 * system for it, and has DescriptorShortfall word whatever shortage remains. LoopsTheLimitAllows
 * works from the same kind of limit to size the network loops.
 */
#include "host/zazod/daemon/descriptor_budget.h"

#include <algorithm>

namespace zazo::zazod {

std::optional<FileLimit> CurrentFileLimit() {
  rlimit limit{};
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0) return std::nullopt;
  return FileLimit{limit.rlim_cur, limit.rlim_max};
}

unsigned LoopsTheLimitAllows(unsigned wanted, const std::optional<FileLimit>& limit) {
  if (!limit || limit->soft == RLIM_INFINITY) return std::max(wanted, 1u);
  // The limit is unsigned, so a soft limit below the daemon's own share must become 0 here instead
  // of wrapping to a huge number.
  const rlim_t spare =
      limit->soft > kDaemonOwnDescriptors ? limit->soft - kDaemonOwnDescriptors : 0;
  // With a soft limit of 256, 232 are spare and 232 / 16 gives 14 loops, which take 56
  // descriptors.
  const rlim_t fit = spare / (4 * kDescriptorsPerLoop);
  // The upper bound is kept at 1 or more because std::clamp needs its low bound not to exceed its
  // high one.
  return static_cast<unsigned>(std::clamp<rlim_t>(fit, 1, std::max(wanted, 1u)));
}

std::optional<rlim_t> RaisedSoftLimit(const FileLimit& limit, std::size_t wanted) {
  if (limit.soft == RLIM_INFINITY || limit.soft >= wanted) return std::nullopt;
  if (limit.hard != RLIM_INFINITY && limit.hard <= limit.soft) return std::nullopt;
  return limit.hard == RLIM_INFINITY || limit.hard >= wanted ? static_cast<rlim_t>(wanted)
                                                             : limit.hard;
}

std::string DescriptorShortfall(const FileLimit& limit, const DescriptorNeeds& needs) {
  const std::size_t wanted = needs.total();
  if (limit.soft == RLIM_INFINITY || limit.soft >= wanted) return {};
  const std::size_t have = static_cast<std::size_t>(limit.soft);
  const std::size_t own = needs.daemon_own();
  const std::size_t connections = have > own ? have - own : 0;
  return "open files: the limit is " + std::to_string(have) + " but 2 x --max-clients " +
         std::to_string(needs.max_clients) + " hamlib clients, " +
         std::to_string(needs.page_connections) + " page connections and about " +
         std::to_string(own) + " of the daemon's own want " + std::to_string(wanted) + ": about " +
         std::to_string(connections) +
         " connections in all can be open at once, and further clients wait until one "
         "closes; raise the limit (ulimit -n, LimitNOFILE=) or lower --max-clients";
}

std::string FitDescriptorLimit(const DescriptorNeeds& needs) {
  std::optional<FileLimit> limit = CurrentFileLimit();
  if (!limit) return {};
  // Take what the hard limit allows before saying it is not enough.
  if (std::optional<rlim_t> raised = RaisedSoftLimit(*limit, needs.total())) {
    const rlimit asked{*raised, limit->hard};
    // When the system refuses, the old soft value stays, so the warning below describes the limit
    // really in force.
    if (::setrlimit(RLIMIT_NOFILE, &asked) == 0) limit->soft = *raised;
  }
  return DescriptorShortfall(*limit, needs);
}

}  // namespace zazo::zazod
