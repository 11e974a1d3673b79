/*
 * Checks how serial line settings and port locations are parsed, and how a port opens, carries
 * bytes and cleans up after itself. The parsing tests work on text alone; the others open ports in
 * a temporary directory. There the test plays both ends of a pseudo-terminal: it uses the port's
 * own descriptor on one side and a peer opened by path on the other. Tests that need a
 * pseudo-terminal skip themselves where none can be made.
 */
#include "host/zazod/net/serial_port.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <string>

#include "support/temp_dir.h"

namespace zazo::zazod {
namespace {

using zazo::testing::TempDir;

TEST(SerialPortTest, ParsesLineSettings) {
  struct Case {
    const char* text;
    bool ok;
    const char* described;  // the settings as understood
  };
  // Accepted text is compared after a round trip, so a lower-case parity letter must come back in
  // upper case: "19200,8,n,1" is described as "19200,8,N,1".
  const Case cases[] = {
      {"9600,8,N,1", true, "9600,8,N,1"},
      {"19200,8,n,1", true, "19200,8,N,1"},
      {"1200,7,E,2", true, "1200,7,E,2"},
      {"230400,5,o,1", true, "230400,5,O,1"},
      {"9601,8,N,1", false, ""},
      {"9600,9,N,1", false, ""},
      {"9600,4,N,1", false, ""},
      {"9600,8,X,1", false, ""},
      {"9600,8,N,3", false, ""},
      {"9600,8,N", false, ""},
      {"9600,8,N,1,1", false, ""},
      {"9600,8,NN,1", false, ""},
      {"", false, ""},
      {"fast,8,N,1", false, ""},
      {" 9600,8,N,1", false, ""},
  };
  for (const Case& c : cases) {
    SerialLineSettings s;
    Status status = ParseSerialLine(c.text, &s);
    EXPECT_EQ(status.ok(), c.ok) << c.text << ": " << status.message();
    if (c.ok) {
      EXPECT_EQ(DescribeSerialLine(s), c.described);
    }
  }
}

TEST(SerialPortTest, ParsesWhere) {
  // One object takes all the parses, so each success must overwrite both fields: the device path
  // has to clear the pty flag left by the line before.
  SerialWhere w;
  ASSERT_TRUE(ParseSerialWhere("pty", &w).ok());
  EXPECT_TRUE(w.pty);
  EXPECT_EQ(w.path, "");
  ASSERT_TRUE(ParseSerialWhere("pty:/tmp/rotor", &w).ok());
  EXPECT_TRUE(w.pty);
  EXPECT_EQ(w.path, "/tmp/rotor");
  ASSERT_TRUE(ParseSerialWhere("/dev/ttyUSB0", &w).ok());
  EXPECT_FALSE(w.pty);
  EXPECT_EQ(w.path, "/dev/ttyUSB0");
  EXPECT_FALSE(ParseSerialWhere("pty:", &w).ok());
  EXPECT_FALSE(ParseSerialWhere("", &w).ok());
}

TEST(SerialPortTest, RefusesWhatIsNotASerialDevice) {
  TempDir dir;
  dir.Write("plain", "x");
  std::unique_ptr<SerialPort> port;
  Status s = SerialPort::Open({false, dir.File("plain")}, {}, &port);
  EXPECT_FALSE(s.ok());
  EXPECT_NE(s.message().find("is not a serial device"), std::string::npos) << s.message();
  s = SerialPort::Open({false, dir.File("missing")}, {}, &port);
  EXPECT_FALSE(s.ok());
  EXPECT_NE(s.message().find("cannot open serial device"), std::string::npos) << s.message();
  // Neither failed open may leave a port behind.
  EXPECT_EQ(port, nullptr);
}

// Reads what is there within `ms` milliseconds.
std::string ReadSome(int fd, int ms) {
  pollfd p{fd, POLLIN, 0};
  std::string out;
  // The first wait lasts up to `ms`; after each chunk only 20 ms more, to collect stragglers
  // without a full wait. A timeout, a hang-up without data and a read error all end as whatever
  // was gathered, possibly nothing.
  while (::poll(&p, 1, ms) == 1 && (p.revents & POLLIN)) {
    char buffer[256];
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n <= 0) break;
    out.append(buffer, static_cast<std::size_t>(n));
    ms = 20;
  }
  return out;
}

int OpenPeer(const std::string& path) {
  // O_NOCTTY keeps the terminal from becoming the test's controlling terminal. The caller closes
  // the descriptor.
  int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
  if (fd >= 0) {
    // As a tracker's serial library does: raw.
    termios t{};
    ::tcgetattr(fd, &t);
    ::cfmakeraw(&t);
    ::tcsetattr(fd, TCSANOW, &t);
  }
  return fd;
}

TEST(SerialPortTest, APseudoTerminalCarriesRawBytesAndOutlivesItsPeer) {
  TempDir dir;
  std::unique_ptr<SerialPort> port;
  Status s = SerialPort::Open({true, dir.File("rotor")}, {}, &port);
  if (!s.ok()) GTEST_SKIP() << s.message();  // no /dev/pts in this sandbox
  ASSERT_TRUE(port->is_pty());
  ASSERT_EQ(port->name().rfind("/dev/pts/", 0), 0u) << port->name();
  // readlink adds no terminator, so the zeroed buffer keeps its last byte free.
  char target[64] = {};
  ASSERT_GT(::readlink(dir.File("rotor").c_str(), target, sizeof target - 1), 0);
  EXPECT_EQ(std::string(target), port->name());

  for (int round = 0; round < 2; ++round) {
    // The tracker opens through the symlink, talks, and closes; the second
    // time it finds the same terminal working.
    int peer = OpenPeer(dir.File("rotor"));
    ASSERT_GE(peer, 0);
    // The explicit length keeps the zero byte, which would otherwise end the string after "C2\r".
    // Carriage return, zero and 0xff are bytes a terminal not in raw mode could alter.
    const std::string request("C2\r\x00\xff\n", 6);
    ASSERT_EQ(::write(peer, request.data(), request.size()), 6);
    EXPECT_EQ(ReadSome(port->fd(), 500), request);
    EXPECT_EQ(ReadSome(peer, 50), "") << "echoed";
    ASSERT_EQ(::write(port->fd(), "AZ=180\r\n", 8), 8);
    EXPECT_EQ(ReadSome(peer, 500), "AZ=180\r\n");
    ::close(peer);
    EXPECT_EQ(ReadSome(port->fd(), 50), "") << "the peer's close reads as data";
  }

  // A reply no one read is counted and can be dropped before the next
  // tracker opens the terminal.
  ASSERT_EQ(::write(port->fd(), "+0180\r\n", 7), 7);
  // The kernel hands the bytes to the terminal's side asynchronously.
  for (int i = 0; i < 100 && port->UnreadReplyBytes() < 7; ++i) ::usleep(10000);
  EXPECT_EQ(port->UnreadReplyBytes(), 7u);
  port->DropUnreadReplies();
  EXPECT_EQ(port->UnreadReplyBytes(), 0u);
  int peer = OpenPeer(port->name());
  EXPECT_EQ(ReadSome(peer, 50), "");
  ::close(peer);

  port.reset();
  struct stat st {};
  // lstat looks at the link itself; stat would also fail on a dangling link and so hide one left
  // behind.
  EXPECT_NE(::lstat(dir.File("rotor").c_str(), &st), 0) << "symlink left behind";
}

TEST(SerialPortTest, ASymlinkReplacesAnOldSymlinkButNothingElse) {
  TempDir dir;
  ASSERT_EQ(::symlink("/dev/pts/nonexistent", dir.File("old").c_str()), 0);
  std::unique_ptr<SerialPort> port;
  Status s = SerialPort::Open({true, dir.File("old")}, {}, &port);
  // Only a missing pseudo-terminal skips the test; a failure to replace the dangling link must
  // still fail it.
  if (!s.ok() && s.message().find("pseudo-terminal") != std::string::npos) GTEST_SKIP();
  ASSERT_TRUE(s.ok()) << s.message();
  char target[64] = {};
  ASSERT_GT(::readlink(dir.File("old").c_str(), target, sizeof target - 1), 0);
  EXPECT_EQ(std::string(target), port->name());
  port.reset();

  dir.Write("file", "keep me");
  s = SerialPort::Open({true, dir.File("file")}, {}, &port);
  EXPECT_FALSE(s.ok());
  EXPECT_NE(s.message().find("something other than a symlink"), std::string::npos);
  // The refusal must come before anything touches the file, so its content is checked too.
  EXPECT_EQ(dir.Read("file"), "keep me");
}

}  // namespace
}  // namespace zazo::zazod
