#include "host/linux/async_logger.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <memory>
#include <string>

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
    EXPECT_TRUE(line.starts_with("zazod: ") && line.ends_with(filler)) << line;
    at = end + 1;
  }
  EXPECT_LT(lines, 20000u);
}

}  // namespace
}  // namespace zazo::zazod
