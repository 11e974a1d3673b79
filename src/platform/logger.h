#ifndef ZAZO_PLATFORM_LOGGER_H_
#define ZAZO_PLATFORM_LOGGER_H_

#include <string_view>

namespace zazo {

// How much a log line matters, as syslog ranks it (the values are its
// priorities, so journald's "<n>" prefix is the value itself):
// kError, something failed and the operator should act; kWarning, something
// is wrong but the host runs on; kNotice, an event an operator cares about
// (tracking, parks, saves, reloads, refusals); kInfo, routine (connections,
// what the host set up); kDebug, detail asked for with -v.
enum class Severity { kError = 3, kWarning = 4, kNotice = 5, kInfo = 6, kDebug = 7 };

// The lower-case name of a severity: "error", "warning", ...
constexpr const char* SeverityName(Severity severity) {
  switch (severity) {
    case Severity::kError:
      return "error";
    case Severity::kWarning:
      return "warning";
    case Severity::kNotice:
      return "notice";
    case Severity::kInfo:
      return "info";
    case Severity::kDebug:
      return "debug";
  }
  return "notice";
}

// How much a host logs, as rotctld's -v: by default connections and errors;
// -v adds every request and its reply, -vv every driver call and tick.
enum class Verbosity { kNormal = 0, kRequests = 1, kDriverCalls = 2 };

// Where a host's log lines go: one call per line, with its severity, no
// trailing newline. The one log interface of the host's parts, the profile
// store's among them: each line is logged with its own severity.
// Line() may be called from any thread and never waits for the reader of
// the log. The verbosity is set before any thread starts and only read
// after; callers test Wants() before they build a detailed line.
class Logger {
 public:
  virtual ~Logger() = default;
  virtual void Line(Severity severity, std::string_view text) = 0;

  bool Wants(Verbosity detail) const { return verbosity_ >= detail; }
  void set_verbosity(Verbosity v) { verbosity_ = v; }

 private:
  Verbosity verbosity_ = Verbosity::kNormal;
};

}  // namespace zazo

#endif  // ZAZO_PLATFORM_LOGGER_H_
