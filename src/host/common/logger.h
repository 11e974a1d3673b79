#ifndef ZAZO_HOST_COMMON_LOGGER_H_
#define ZAZO_HOST_COMMON_LOGGER_H_

#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "platform/logger.h"

namespace zazo::zazod {

// The log interface is the platform's, so the profile store below the host
// logs through it too.
using ::zazo::Logger;
using ::zazo::Severity;
using ::zazo::SeverityName;
using ::zazo::Verbosity;

// Keeps every line and its severity, for tests. Read `lines` and
// `severities` once the threads that log have finished, or through Lines().
class MemoryLogger : public Logger {
 public:
  void Line(Severity severity, std::string_view text) override {
    std::lock_guard<std::mutex> hold(mutex_);
    lines.emplace_back(text);
    severities.push_back(severity);
  }
  std::vector<std::string> Lines() const {
    std::lock_guard<std::mutex> hold(mutex_);
    return lines;
  }
  std::vector<std::string> lines;
  std::vector<Severity> severities;  // one per line, in the same order

 private:
  mutable std::mutex mutex_;
};

}  // namespace zazo::zazod

#endif  // ZAZO_HOST_COMMON_LOGGER_H_
