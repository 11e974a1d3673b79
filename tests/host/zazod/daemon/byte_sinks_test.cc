#include "host/zazod/daemon/byte_sinks.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include "support/temp_dir.h"

namespace zazo::zazod {
namespace {

using zazo::testing::TempDir;

void SendAll(FdSink& sink, const std::string& bytes) {
  for (char c : bytes) sink.Transmit(0, static_cast<std::uint8_t>(c), {});
}

TEST(FdSinkTest, AFileHoldsExactlyThisRunsBytes) {
  TempDir dir;
  dir.Write("port-a.bin", "old contents");
  std::unique_ptr<FdSink> sink;
  ASSERT_TRUE(FdSink::Open(dir.File("port-a.bin"), &sink).ok());
  SendAll(*sink, std::string("\x01\x14\x59\x50\x00", 5));
  EXPECT_EQ(dir.Read("port-a.bin"), std::string("\x01\x14\x59\x50\x00", 5));
  EXPECT_EQ(sink->description(), "file " + dir.File("port-a.bin"));
  EXPECT_EQ(sink->dropped(), 0);
}

TEST(FdSinkTest, AFileEmptiedWhileInUseGetsNoHole) {
  TempDir dir;
  std::unique_ptr<FdSink> sink;
  ASSERT_TRUE(FdSink::Open(dir.File("port-a.bin"), &sink).ok());
  SendAll(*sink, "before");
  ASSERT_EQ(::truncate(dir.File("port-a.bin").c_str(), 0), 0);
  SendAll(*sink, "after");
  EXPECT_EQ(dir.Read("port-a.bin"), "after");
}

TEST(FdSinkTest, AFifoNeverBlocksAndDropsWhatDoesNotFit) {
  TempDir dir;
  std::string path = dir.File("fifo");
  ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
  std::unique_ptr<FdSink> sink;
  ASSERT_TRUE(FdSink::Open(path, &sink).ok());  // no reader yet: still opens
  int reader = ::open(path.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  SendAll(*sink, "FE");
  char got[2] = {};
  ASSERT_EQ(::read(reader, got, 2), 2);
  EXPECT_EQ(std::string(got, 2), "FE");
  // Fill the pipe: the sink drops instead of waiting.
  long capacity = ::fcntl(reader, F_GETPIPE_SZ);
  ASSERT_GT(capacity, 0);
  SendAll(*sink, std::string(static_cast<std::size_t>(capacity) + 10, 'x'));
  EXPECT_EQ(sink->dropped(), 10);
  ::close(reader);
}

TEST(FdSinkTest, APseudoTerminalDeliversRawBytesToItsReader) {
  std::unique_ptr<FdSink> sink;
  Status s = FdSink::Open("pty", &sink);
  if (!s.ok()) GTEST_SKIP() << s.message();  // no /dev/pts in this sandbox
  const std::string prefix = "pseudo-terminal ";
  ASSERT_EQ(sink->description().rfind(prefix, 0), 0u);
  std::string path = sink->description().substr(prefix.size());
  // Bytes sent before anyone opens the terminal are kept for the reader.
  SendAll(*sink, std::string("\xFE\n\r\x00", 4));
  int reader = ::open(path.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  // The sink writes one byte at a time, and the terminal may hand them over
  // in several reads: read until all four are there, or a generous bound.
  std::string got;
  for (int polls = 0; got.size() < 4 && polls < 100; ++polls) {
    pollfd p{reader, POLLIN, 0};
    if (::poll(&p, 1, 100) != 1) continue;
    char chunk[8];
    ssize_t n = ::read(reader, chunk, sizeof chunk);
    if (n > 0) got.append(chunk, static_cast<std::size_t>(n));
  }
  EXPECT_EQ(got, std::string("\xFE\n\r\x00", 4));
  ::close(reader);
}

TEST(FdSinkTest, NamesThePathThatCannotBeOpened) {
  std::unique_ptr<FdSink> sink;
  Status s = FdSink::Open("/nonexistent-dir/port-a.bin", &sink);
  EXPECT_FALSE(s.ok());
  EXPECT_NE(s.message().find("/nonexistent-dir/port-a.bin"), std::string::npos);
}

}  // namespace
}  // namespace zazo::zazod
