#ifndef ZAZO_HOST_ZAZOD_DAEMON_LOGGER_H_
#define ZAZO_HOST_ZAZOD_DAEMON_LOGGER_H_

#include <string>
#include <string_view>
#include <vector>

namespace zazo::zazod {

// Where zazod's log lines go: one call per line, no trailing newline.
// Host loop only.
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

// Keeps every line, for tests.
class MemoryLogger : public Logger {
 public:
  void Line(std::string_view text) override { lines.emplace_back(text); }
  std::vector<std::string> lines;
};

}  // namespace zazo::zazod

#endif  // ZAZO_HOST_ZAZOD_DAEMON_LOGGER_H_
