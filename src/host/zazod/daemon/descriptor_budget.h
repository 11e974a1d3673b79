#ifndef ZAZO_HOST_ZAZOD_DAEMON_DESCRIPTOR_BUDGET_H_
#define ZAZO_HOST_ZAZOD_DAEMON_DESCRIPTOR_BUDGET_H_

#include <sys/resource.h>

#include <cstddef>
#include <optional>
#include <string>

namespace zazo::zazod {

// What zazod's open descriptors come to, against the open-file limit it
// runs under: every connection is one, and so are the daemon's own.

// The descriptors zazod holds besides its connections: the listening
// sockets, the driver loop's own, the log, the settings file while it is
// read, the simulator's sinks; and each network loop's four (its epoll,
// its wake-up event, its timer and, where it polls, its thread's run-queue
// clock).
inline constexpr std::size_t kDaemonOwnDescriptors = 24;
inline constexpr std::size_t kDescriptorsPerLoop = 4;

// An open-file limit; RLIM_INFINITY for none.
struct FileLimit {
  rlim_t soft;
  rlim_t hard;
};

// The process's open-file limit, or nothing when it cannot be read.
std::optional<FileLimit> CurrentFileLimit();

// At most `wanted` network loops, fewer under a low soft limit: the loops
// take at most a quarter of what the daemon's own descriptors leave, the
// connections the rest; always at least one.
unsigned LoopsTheLimitAllows(unsigned wanted, const std::optional<FileLimit>& limit);

struct DescriptorNeeds {
  std::size_t max_clients = 0;       // per hamlib server (--max-clients); two servers
  std::size_t page_connections = 0;  // the setup page's slots and its waiting connections
  unsigned network_loops = 1;

  std::size_t daemon_own() const {
    return kDaemonOwnDescriptors + kDescriptorsPerLoop * network_loops;
  }
  std::size_t total() const { return 2 * max_clients + page_connections + daemon_own(); }
};

// The soft limit to ask for, when `limit` is short of `wanted` and its hard
// limit lets the soft one rise (as far as the hard limit, when that is
// short too); nothing otherwise.
std::optional<rlim_t> RaisedSoftLimit(const FileLimit& limit, std::size_t wanted);

// The warning for a limit that still cannot hold every connection the
// needs want, saying how many can be open and what to change; empty when
// it can.
std::string DescriptorShortfall(const FileLimit& limit, const DescriptorNeeds& needs);

// Raises the process's soft limit as far as `needs` want and the hard limit
// allows, and returns DescriptorShortfall of what it then has (empty when
// the limit cannot be read).
std::string FitDescriptorLimit(const DescriptorNeeds& needs);

}  // namespace zazo::zazod

#endif  // ZAZO_HOST_ZAZOD_DAEMON_DESCRIPTOR_BUDGET_H_
