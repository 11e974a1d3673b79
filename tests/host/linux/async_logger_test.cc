#include "host/linux/async_logger.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace zazo::zazod {
namespace {

// A pipe whose write end the logger gets; the test reads the other end
// only once the logger is gone.
class AsyncLoggerTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(::pipe2(fds_, O_CLOEXEC), 0); }
  void TearDown() override {
    for (int fd : fds_) ::close(fd);
  }
  std::string ReadAll() {
    ::close(fds_[1]);
    fds_[1] = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    std::string out;
    char chunk[65536];
    for (ssize_t n; (n = ::read(fds_[0], chunk, sizeof chunk)) > 0;) out.append(chunk, n);
    return out;
  }
  int fds_[2] = {-1, -1};
};

TEST_F(AsyncLoggerTest, WritesEachLineWithItsPrefixInOrder) {
  {
    AsyncLogger log(fds_[1]);
    log.Line(Severity::kNotice, "one");
    log.Line(Severity::kNotice, "two: with 'quotes' and {braces}");
    log.Line(Severity::kNotice, "");
    EXPECT_EQ(log.dropped(), 0u);
  }
  EXPECT_EQ(ReadAll(), "zazod: one\nzazod: two: with 'quotes' and {braces}\nzazod: \n");
}

// Nobody reads the pipe: logging goes on (the oldest queued lines give way),
// the logger still closes, and what reached the pipe is whole lines.
TEST_F(AsyncLoggerTest, AnUnreadPipeDropsLinesInsteadOfBlocking) {
  const std::string filler(100, 'x');
  {
    AsyncLogger log(fds_[1], 64);
    for (int i = 0; i < 20000; ++i) log.Line(Severity::kInfo, std::to_string(i) + " " + filler);
    EXPECT_GT(log.dropped(), 0u);
  }
  const std::string out = ReadAll();
  ASSERT_FALSE(out.empty());
  EXPECT_EQ(out.back(), '\n');
  std::size_t lines = 0;
  for (std::size_t at = 0; at < out.size(); ++lines) {
    const std::size_t end = out.find('\n', at);
    ASSERT_NE(end, std::string::npos);
    const std::string line = out.substr(at, end - at);
    EXPECT_TRUE(line.starts_with("zazod: ") &&
                (line.ends_with(filler) || line.ends_with(" log lines dropped")))
        << line;
    at = end + 1;
  }
  EXPECT_LT(lines, 20000u);
}

// A clock the test moves.
class StepClock : public Clock {
 public:
  std::int64_t NowMicros() const override { return now.load(); }
  std::atomic<std::int64_t> now{0};
};

struct DropReportCase {
  const char* name;
  int seconds;  // the clock moves one second after each of these many rounds
  int most_reports;
};

// Lines lost to a reader that has stopped are counted in the log: at most
// one count a second while it runs, and the rest as the last line at exit.
TEST_F(AsyncLoggerTest, LostLinesAreCountedAtMostOnceASecondAndAtExit) {
  const DropReportCase cases[] = {
      {"the clock stands still", 0, 3},
      {"five seconds pass", 5, 8},
  };
  for (const DropReportCase& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    // A full pipe: the writer blocks on its first line, and the queue of 8
    // overruns at once.
    ::fcntl(fds_[1], F_SETFL, O_NONBLOCK);
    const std::string block(4096, 'b');
    std::size_t filled = 0;
    for (ssize_t n; (n = ::write(fds_[1], block.data(), block.size())) > 0;) filled += n;
    ::fcntl(fds_[1], F_SETFL, 0);
    StepClock clock;
    std::optional<AsyncLogger> log;
    log.emplace(fds_[1], 8, LogStyle::kPlain, &clock);
    for (int round = 0; round <= c.seconds; ++round) {
      for (int i = 0; i < 200; ++i) log->Line(Severity::kInfo, "line " + std::to_string(i));
      clock.now += 1'000'000;
    }
    // A second after the last count: the next line brings the next count.
    log->Line(Severity::kInfo, "final");
    ASSERT_GT(log->dropped(), 0u);
    // A reader comes back; once it has the pipe's old bytes, the logger
    // closes: the rest of its queue and the count at exit reach the pipe.
    std::string out;
    std::atomic<std::size_t> read{0};
    std::thread reader([&] {
      char chunk[65536];
      for (ssize_t n; (n = ::read(fds_[0], chunk, sizeof chunk)) > 0;) {
        out.append(chunk, static_cast<std::size_t>(n));
        read += static_cast<std::size_t>(n);
      }
    });
    for (int i = 0; i < 500 && read < filled; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    log.reset();
    ::close(fds_[1]);
    fds_[1] = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    reader.join();
    const std::string text = out.substr(out.find("zazod: "));
    std::vector<std::string> lines;
    for (std::size_t at = 0; at < text.size();) {
      const std::size_t end = text.find('\n', at);
      ASSERT_NE(end, std::string::npos);
      lines.push_back(text.substr(at, end - at));
      at = end + 1;
    }
    std::size_t reports = 0;
    for (const std::string& l : lines) {
      if (l.ends_with(" log lines dropped")) {
        ++reports;
        EXPECT_GT(std::stoul(l.substr(7)), 0u) << l;
      }
    }
    EXPECT_GE(reports, 1u);
    EXPECT_LE(reports, static_cast<std::size_t>(c.most_reports));
    const auto final = std::find(lines.begin(), lines.end(), "zazod: final");
    ASSERT_NE(final, lines.end());
    // Its count while running, then the count at exit: the line that count
    // itself pushed out of the full queue.
    ASSERT_EQ(lines.end() - final, 3);
    EXPECT_TRUE(final[1].ends_with(" log lines dropped")) << final[1];
    EXPECT_EQ(final[2], "zazod: 1 log lines dropped");
  }
}

}  // namespace
}  // namespace zazo::zazod

namespace zazo::zazod {
namespace {

TEST_F(AsyncLoggerTest, EachStyleCarriesTheSeverityItsReaderUnderstands) {
  {
    AsyncLogger log(fds_[1], 64, LogStyle::kJournal);
    log.Line(Severity::kError, "reload failed");
    log.Line(Severity::kWarning, "rotor: azimuth stalled at 151 deg");
    log.Line(Severity::kNotice, "rotor: tracking started by rotctld 127.0.0.1:4000");
    log.Line(Severity::kInfo, "rotctld: 127.0.0.1:4000 connected");
    log.Line(Severity::kDebug, "driver: ROTOR_SET_TARGET 180 30 -> OK");
  }
  EXPECT_EQ(ReadAll(),
            "<3>reload failed\n<4>rotor: azimuth stalled at 151 deg\n"
            "<5>rotor: tracking started by rotctld 127.0.0.1:4000\n"
            "<6>rotctld: 127.0.0.1:4000 connected\n<7>driver: ROTOR_SET_TARGET 180 30 -> OK\n");
}

TEST(FormatLogLine, ByHandEachLineHasTheTimeAndSeverity) {
  const std::string line = FormatLogLine(LogStyle::kTimestamped, Severity::kWarning, "x: y");
  // "2027-01-01 22:41:03.123 warning zazod: x: y"
  ASSERT_EQ(line.size(), 23 + std::string(" warning zazod: x: y").size()) << line;
  for (std::size_t i : {4u, 7u}) EXPECT_EQ(line[i], '-');
  EXPECT_EQ(line[10], ' ');
  EXPECT_EQ(line[19], '.');
  EXPECT_EQ(line.substr(23), " warning zazod: x: y");
  EXPECT_EQ(FormatLogLine(LogStyle::kPlain, Severity::kError, "z"), "zazod: z");
}

TEST(DetectLogStyle, TheJournalOnlyWhenJournalStreamNamesThisDescriptor) {
  int fds[2];
  ASSERT_EQ(::pipe2(fds, O_CLOEXEC), 0);
  struct stat st {};
  ASSERT_EQ(::fstat(fds[1], &st), 0);
  const std::string mine = std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino);
  const char* before = std::getenv("JOURNAL_STREAM");
  const std::string kept = before ? before : "";
  const std::pair<const char*, LogStyle> cases[] = {
      {mine.c_str(), LogStyle::kJournal},
      {"1:2", LogStyle::kTimestamped},  // another stream: stderr was redirected
      {"garbage", LogStyle::kTimestamped},
      {nullptr, LogStyle::kTimestamped}};
  for (const auto& [value, style] : cases) {
    if (value) {
      ::setenv("JOURNAL_STREAM", value, 1);
    } else {
      ::unsetenv("JOURNAL_STREAM");
    }
    EXPECT_EQ(DetectLogStyle(fds[1]), style) << (value ? value : "(unset)");
  }
  if (before) {
    ::setenv("JOURNAL_STREAM", kept.c_str(), 1);
  } else {
    ::unsetenv("JOURNAL_STREAM");
  }
  ::close(fds[0]);
  ::close(fds[1]);
}

}  // namespace
}  // namespace zazo::zazod
