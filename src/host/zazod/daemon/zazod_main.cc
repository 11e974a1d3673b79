// zazod: loads libzazo.so on the simulated board or the real card and
// serves it as hamlib's rotctld and rigctld.

#include <unistd.h>

#include <cstdio>
#include <memory>

#include "host/linux/async_logger.h"
#include "host/loader/driver_location.h"
#include "host/zazod/daemon/daemon.h"
#include "host/zazod/daemon/daemon_options.h"

int main(int argc, char** argv) {
  using namespace zazo::zazod;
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
  std::unique_ptr<Daemon> daemon;
  if (zazo::Status s = Daemon::Start(*parsed.options, log, &daemon); !s.ok()) {
    log.Line(Severity::kError, s.message());
    return 1;
  }
  daemon->Run();
  return daemon->exit_code();
}
