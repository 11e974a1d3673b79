#ifndef ZAZO_HOST_ZAZOD_DAEMON_LOGGER_H_
#define ZAZO_HOST_ZAZOD_DAEMON_LOGGER_H_

#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace zazo::zazod {

// Where zazod's log lines go: one call per line, no trailing newline.
// Any thread.
class Logger {
 public:
  virtual ~Logger() = default;
  virtual void Line(std::string_view text) = 0;
};

// Writes each line to stderr, prefixed "zazod: ", in one write.
class StderrLogger : public Logger {
 public:
  void Line(std::string_view text) override;
};

// Keeps every line, for tests. Read `lines` once the threads that log have
// finished, or through Lines().
class MemoryLogger : public Logger {
 public:
  void Line(std::string_view text) override {
    std::lock_guard lock(mu_);
    lines.emplace_back(text);
  }
  std::vector<std::string> Lines() const {
    std::lock_guard lock(mu_);
    return lines;
  }
  std::vector<std::string> lines;

 private:
  mutable std::mutex mu_;
};

}  // namespace zazo::zazod

#endif  // ZAZO_HOST_ZAZOD_DAEMON_LOGGER_H_
