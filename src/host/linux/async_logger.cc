#include "host/linux/async_logger.h"

#include <poll.h>
#include <spdlog/async.h>
#include <spdlog/async_logger.h>
#include <spdlog/sinks/base_sink.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <mutex>

#include "host/linux/privileges.h"
#include "host/linux/thread_name.h"
#include "host/linux/thread_signals.h"

namespace zazo::zazod {

// Writes each formatted line to the descriptor, waiting as long as the
// reader needs while the daemon runs (the queue in front absorbs it), and
// not at all once the logger is closing.
class FdLogSink : public spdlog::sinks::base_sink<std::mutex> {
 public:
  explicit FdLogSink(int fd) : fd_(fd) {}

  void StartClosing() { closing_.store(true, std::memory_order_relaxed); }
  std::size_t untaken() const { return untaken_.load(std::memory_order_relaxed); }

 protected:
  void sink_it_(const spdlog::details::log_msg& msg) override {
    spdlog::memory_buf_t line;
    formatter_->format(msg, line);
    if (!WriteAll(line.data(), line.size())) untaken_.fetch_add(1, std::memory_order_relaxed);
  }
  void flush_() override {}

 private:
  // A pipe that reports POLLOUT has a free page, so a write of at most
  // kChunk bytes then goes through without blocking.
  static constexpr std::size_t kChunk = 4096;

  bool WriteAll(const char* p, std::size_t n) {
    while (n > 0) {
      pollfd pfd{fd_, POLLOUT, 0};
      const bool closing = closing_.load(std::memory_order_relaxed);
      const int ready = ::poll(&pfd, 1, closing ? 0 : 200);
      if (ready < 0 && errno == EINTR) continue;
      if (ready < 0 || (pfd.revents & (POLLERR | POLLNVAL)) != 0) return false;
      if (ready == 0) {
        if (closing) return false;
        continue;
      }
      const ssize_t w = ::write(fd_, p, n < kChunk ? n : kChunk);
      if (w < 0) {
        if (errno == EINTR || errno == EAGAIN) continue;
        return false;
      }
      p += w;
      n -= static_cast<std::size_t>(w);
    }
    return true;
  }

  int fd_;
  std::atomic<bool> closing_{false};
  std::atomic<std::size_t> untaken_{0};
};

LogStyle DetectLogStyle(int fd) {
  const char* stream = std::getenv("JOURNAL_STREAM");
  if (stream == nullptr) return LogStyle::kTimestamped;
  unsigned long long dev = 0, ino = 0;
  struct stat st {};
  if (std::sscanf(stream, "%llu:%llu", &dev, &ino) == 2 && ::fstat(fd, &st) == 0 &&
      static_cast<unsigned long long>(st.st_dev) == dev &&
      static_cast<unsigned long long>(st.st_ino) == ino) {
    return LogStyle::kJournal;
  }
  // Inherited by a process whose stderr went elsewhere: not the journal.
  return LogStyle::kTimestamped;
}

std::string FormatLogLine(LogStyle style, Severity severity, std::string_view text) {
  switch (style) {
    case LogStyle::kJournal:
      return "<" + std::to_string(static_cast<int>(severity)) + ">" + std::string(text);
    case LogStyle::kPlain:
      return "zazod: " + std::string(text);
    case LogStyle::kTimestamped:
      break;
  }
  const auto now = std::chrono::system_clock::now();
  const std::time_t t = std::chrono::system_clock::to_time_t(now);
  const long ms = static_cast<long>(
      std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000);
  std::tm tm{};
  ::localtime_r(&t, &tm);
  char stamp[40];
  const std::size_t n = std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &tm);
  std::snprintf(stamp + n, sizeof stamp - n, ".%03ld ", ms);
  return std::string(stamp) + SeverityName(severity) + " zazod: " + std::string(text);
}

AsyncLogger::AsyncLogger(int fd, std::size_t queue_lines, LogStyle style, const Clock* clock)
    : fd_(fd),
      clock_(clock),
      sink_(std::make_shared<FdLogSink>(fd)),
      pool_(std::make_shared<spdlog::details::thread_pool>(queue_lines, 1, [] {
        NameThisThread(kLogThreadName);
        BlockAllSignalsInThisThread();
        // Capabilities belong to a thread, and this one only writes to a
        // descriptor it was given: whatever zazod started with, the writer
        // holds none (failing that, it holds what the process holds).
        (void)zazod::DropCapabilities();
      })) {
  logger_ = std::make_shared<spdlog::async_logger>("zazod", sink_, pool_,
                                                   spdlog::async_overflow_policy::overrun_oldest);
  logger_->set_pattern("%v");
  style_ = style;
}

AsyncLogger::~AsyncLogger() {
  sink_->StartClosing();
  // The writer takes what is left of the queue, then ends and is joined.
  // Each queued line holds the logger, so the pool goes first: once its
  // thread is joined, the last hold on the logger is this one, and the
  // logger is freed here rather than on the writer's thread, whose release
  // ThreadSanitizer cannot see inside the uninstrumented spdlog library.
  const std::size_t overruns = pool_->overrun_counter();  // no line comes any more
  pool_.reset();
  logger_.reset();
  const std::size_t lost = overruns + sink_->untaken();
  const std::size_t unreported = lost - reported_.load(std::memory_order_relaxed);
  if (unreported > 0) {
    // Last, straight to the descriptor, if it takes it now: the writer is
    // gone, and a reader that has stopped must not hold up the exit.
    const std::string text = FormatLogLine(style_, Severity::kWarning,
                                           std::to_string(unreported) + " log lines dropped") +
                             "\n";
    pollfd pfd{fd_, POLLOUT, 0};
    if (::poll(&pfd, 1, 0) == 1 && (pfd.revents & POLLOUT) != 0) {
      [[maybe_unused]] const ssize_t w = ::write(fd_, text.data(), text.size());
    }
  }
}

void AsyncLogger::Line(Severity severity, std::string_view text) {
  // The time is the caller's, not the writer thread's.
  const std::string line = FormatLogLine(style_, severity, text);
  logger_->log(spdlog::level::info, spdlog::string_view_t(line.data(), line.size()));
  ReportDrops();
}

RepeatLimiter::Clock::time_point AsyncLogger::Now() const {
  if (clock_ == nullptr) return RepeatLimiter::Clock::now();
  return RepeatLimiter::Clock::time_point(std::chrono::microseconds(clock_->NowMicros()));
}

void AsyncLogger::ReportDrops() {
  const std::size_t lost = dropped();
  if (lost == reported_.load(std::memory_order_relaxed)) return;
  // One thread reports; the others go on without it.
  std::unique_lock<std::mutex> hold(report_mu_, std::try_to_lock);
  if (!hold.owns_lock()) return;
  const std::size_t reported = reported_.load(std::memory_order_relaxed);
  if (lost <= reported) return;
  const RepeatLimiter::Verdict v = report_limit_.Admit(Now());
  if (!v.log && v.held_back == 0) return;
  reported_.store(lost, std::memory_order_relaxed);
  const std::string line = FormatLogLine(style_, Severity::kWarning,
                                         std::to_string(lost - reported) + " log lines dropped");
  logger_->log(spdlog::level::info, spdlog::string_view_t(line.data(), line.size()));
}

std::size_t AsyncLogger::dropped() const { return pool_->overrun_counter() + sink_->untaken(); }

}  // namespace zazo::zazod
