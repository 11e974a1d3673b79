/*
 * Sorts signal numbers into roles and lists those to watch. RoleOf and WatchedSignals share the
 * table below but each name SIGHUP, SIGUSR1 and the real-time range themselves, so a change to one
 * must be made in the other.
 */
#include "host/zazod/daemon/stop_signals.h"

#include <signal.h>
#include <string.h>

#include <algorithm>
#include <iterator>

namespace zazo::zazod {
namespace {

// Real-time signals cannot stand here: in glibc SIGRTMIN is a function call, not a constant.
constexpr int kStopSignals[] = {SIGINT,  SIGTERM, SIGQUIT, SIGUSR2, SIGALRM,  SIGVTALRM,
                                SIGPROF, SIGIO,   SIGPWR,  SIGXCPU, SIGSTKFLT};

}  // namespace

SignalRole RoleOf(int signal_number) {
  if (signal_number == SIGHUP) return SignalRole::kReload;
  if (signal_number == SIGUSR1) return SignalRole::kReport;
  if (signal_number >= SIGRTMIN && signal_number <= SIGRTMAX) return SignalRole::kStop;
  return std::find(std::begin(kStopSignals), std::end(kStopSignals), signal_number) !=
                 std::end(kStopSignals)
             ? SignalRole::kStop
             : SignalRole::kNone;
}

std::vector<int> WatchedSignals() {
  std::vector<int> watched(std::begin(kStopSignals), std::end(kStopSignals));
  for (int n = SIGRTMIN; n <= SIGRTMAX; ++n) watched.push_back(n);
  watched.push_back(SIGHUP);
  watched.push_back(SIGUSR1);
  return watched;
}

std::string SignalName(int signal_number) {
  // Null for a number without an abbreviation, real-time signals included: with SIGRTMIN at 34, 37
  // becomes "SIGRTMIN+3".
  const char* abbrev = ::sigabbrev_np(signal_number);
  if (abbrev != nullptr) return std::string("SIG") + abbrev;
  if (signal_number >= SIGRTMIN && signal_number <= SIGRTMAX) {
    return "SIGRTMIN+" + std::to_string(signal_number - SIGRTMIN);
  }
  return "signal " + std::to_string(signal_number);
}

}  // namespace zazo::zazod
