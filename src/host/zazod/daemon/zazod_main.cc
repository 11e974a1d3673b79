// zazod: loads libzazo.so on the simulated board or the real card and
// serves it as hamlib's rotctld and rigctld.

#include <malloc.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <thread>

#include "host/linux/async_logger.h"
#include "host/loader/driver_location.h"
#include "host/zazod/daemon/daemon.h"
#include "host/zazod/daemon/daemon_options.h"
#include "host/zazod/daemon/relays_off.h"

// Blocks of a page or more come straight from the system and go straight
// back when freed. A connection's buffers are such blocks: after a burst of
// connections closes, what they held is returned at once instead of being
// kept in heap pages pinned by the small blocks of others (each connection
// would keep about a page so). Nothing on the steady request path
// allocates, so the system calls are paid at connect and close only.
constexpr int kOwnMappingFrom = 4096;

int main(int argc, char** argv) {
  using namespace zazo::zazod;
  ::mallopt(M_MMAP_THRESHOLD, kOwnMappingFrom);
  ParsedOptions parsed =
      ParseDaemonOptions(argc, argv, DefaultConfigDir(), zazo::DefaultDriverLibrary());
  if (!parsed.out.empty()) std::fputs(parsed.out.c_str(), stdout);
  if (!parsed.err.empty()) std::fputs(parsed.err.c_str(), stderr);
  if (!parsed.options) return parsed.exit_code;

  AsyncLogger log(STDERR_FILENO, 8192, DetectLogStyle(STDERR_FILENO));
  const int v = parsed.options->verbosity;
  log.set_verbosity(v >= 2   ? Verbosity::kDriverCalls
                    : v == 1 ? Verbosity::kRequests
                             : Verbosity::kNormal);
  if (parsed.options->relays_off) {
    const zazo::Status s = SwitchRelaysOff(*parsed.options, log);
    if (!s.ok()) log.Line(Severity::kError, s.message());
    return s.ok() ? 0 : 1;
  }
  std::unique_ptr<Daemon> daemon;
  if (zazo::Status s = Daemon::Start(*parsed.options, log, &daemon); !s.ok()) {
    log.Line(Severity::kError, s.message());
    return 1;
  }
  // The driver thread is a thread of its own, so the process keeps its name
  // (the main thread's: ps, top, killall zazod) and the driver thread has
  // its own, zazod-driver. It is made after Start: it inherits the card's
  // port permissions, the blocked signals the signal reader takes, and no
  // capability. This thread made the driver's first calls and makes its
  // last, in the teardown, and only waits in between.
  std::thread driver([&daemon] { daemon->Run(); });
  driver.join();
  return daemon->exit_code();
}
