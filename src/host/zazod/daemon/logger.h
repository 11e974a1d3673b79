#ifndef ZAZO_HOST_ZAZOD_DAEMON_LOGGER_H_
#define ZAZO_HOST_ZAZOD_DAEMON_LOGGER_H_

#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace zazo::zazod {

// How much zazod logs, as rotctld's -v: by default connections and errors;
// -v adds every request and its reply, -vv every driver call and tick.
enum class Verbosity { kNormal = 0, kRequests = 1, kDriverCalls = 2 };

// Where zazod's log lines go: one call per line, no trailing newline.
// Line() may be called from any thread and never waits for the reader of
// the log. The verbosity is set before any thread starts and only read
// after; callers test Wants() before they build a detailed line.
class Logger {
 public:
  virtual ~Logger() = default;
  virtual void Line(std::string_view text) = 0;

  bool Wants(Verbosity detail) const { return verbosity_ >= detail; }
  void set_verbosity(Verbosity v) { verbosity_ = v; }

 private:
  Verbosity verbosity_ = Verbosity::kNormal;
};

// Keeps every line, for tests. Read `lines` once the threads that log have
// finished, or through Lines().
class MemoryLogger : public Logger {
 public:
  void Line(std::string_view text) override {
    std::lock_guard<std::mutex> hold(mutex_);
    lines.emplace_back(text);
  }
  std::vector<std::string> Lines() const {
    std::lock_guard<std::mutex> hold(mutex_);
    return lines;
  }
  std::vector<std::string> lines;

 private:
  mutable std::mutex mutex_;
};

}  // namespace zazo::zazod

#endif  // ZAZO_HOST_ZAZOD_DAEMON_LOGGER_H_
