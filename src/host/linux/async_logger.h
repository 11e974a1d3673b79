#ifndef ZAZO_HOST_LINUX_ASYNC_LOGGER_H_
#define ZAZO_HOST_LINUX_ASYNC_LOGGER_H_

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "host/common/logger.h"
#include "host/common/repeat_limiter.h"
#include "platform/clock.h"

namespace spdlog {
class async_logger;
namespace details {
class thread_pool;
}
}  // namespace spdlog

namespace zazo::zazod {

class FdLogSink;

// How each line is written.
enum class LogStyle {
  // "2027-01-01 22:41:03.123 notice zazod: rotor: tracking started": the
  // local time to the millisecond and the severity, for a log read by hand
  // or kept in a file.
  kTimestamped,
  // "<5>rotor: tracking started": journald's priority prefix; the journal
  // adds the time and the program's name itself (`journalctl -p err`).
  kJournal,
  // "zazod: rotor: tracking started".
  kPlain,
};

// kJournal when $JOURNAL_STREAM names the device and inode of `fd` (stderr
// connected to the journal by systemd), else kTimestamped.
LogStyle DetectLogStyle(int fd);

// The line as `style` writes it, without the newline.
std::string FormatLogLine(LogStyle style, Severity severity, std::string_view text);

// zazod's log: each line, in its LogStyle, goes to a file descriptor
// (stderr) through a bounded queue and one writer thread (spdlog's async
// logger). Line() only queues: when the queue is full because nobody reads
// the descriptor (a pipe left undrained), the oldest waiting line is
// dropped, so no caller ever waits for the log. Each line goes out in one
// write, so lines never interleave mid-line with other writers.
//
// Lost lines leave a trace: the next line after a loss is followed by
// "N log lines dropped" (at most one such line a second, from `clock`;
// null: the steady clock), and destruction writes the count of any not yet
// reported, as the last line, if the descriptor takes it at once.
//
// Thread-safe. Destruction writes what the descriptor takes at once of the
// lines still queued and drops the rest, so a daemon whose log reader has
// stopped still exits.
class AsyncLogger : public Logger {
 public:
  explicit AsyncLogger(int fd, std::size_t queue_lines = 8192, LogStyle style = LogStyle::kPlain,
                       const Clock* clock = nullptr);
  ~AsyncLogger() override;
  AsyncLogger(const AsyncLogger&) = delete;
  AsyncLogger& operator=(const AsyncLogger&) = delete;

  void Line(Severity severity, std::string_view text) override;

  // Lines lost so far: dropped from a full queue or not taken at exit.
  std::size_t dropped() const;

 private:
  // Queues the count of the lines lost since the last report, when there
  // are any and the report limiter lets it through.
  void ReportDrops();
  RepeatLimiter::Clock::time_point Now() const;

  const int fd_;
  const Clock* clock_;
  std::atomic<std::size_t> reported_{0};  // lost lines already reported
  // One report a second at most; held by the thread that reports, which
  // the others never wait for.
  std::mutex report_mu_;
  RepeatLimiter report_limit_{1};
  std::shared_ptr<FdLogSink> sink_;
  std::shared_ptr<spdlog::details::thread_pool> pool_;
  std::shared_ptr<spdlog::async_logger> logger_;
  LogStyle style_;
};

}  // namespace zazo::zazod

#endif  // ZAZO_HOST_LINUX_ASYNC_LOGGER_H_
