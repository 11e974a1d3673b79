#ifndef ZAZO_HOST_ZAZOD_DAEMON_STOP_SIGNALS_H_
#define ZAZO_HOST_ZAZOD_DAEMON_STOP_SIGNALS_H_

#include <string>
#include <vector>

namespace zazo::zazod {

// What a signal zazod watches makes it do.
enum class SignalRole {
  kNone,    // not one zazod watches: its default action stays
  kReload,  // SIGHUP: close the driver and load it again
  kReport,  // SIGUSR1: log the tick statistics
  kStop,    // stop cleanly, relays off
};

// The signals that end zazod as SIGTERM does: every catchable one whose
// default action ends the process, except those with a job of their own
// (SIGHUP reloads, SIGUSR1 reports, SIGPIPE and SIGXFSZ are ignored so a
// failed write is an error value) and those that report a fault of the
// process itself (SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT, SIGTRAP,
// SIGSYS), which must keep their default; and the real-time signals.
SignalRole RoleOf(int signal_number);

// Every signal with a role, for the signal reader to take.
std::vector<int> WatchedSignals();

// "SIGTERM", "SIGRTMIN+3", or "signal N".
std::string SignalName(int signal_number);

}  // namespace zazo::zazod

#endif  // ZAZO_HOST_ZAZOD_DAEMON_STOP_SIGNALS_H_
