#include "host/zazod/serial/serial_server.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <memory>
#include <string>

#include "host/zazod/serial/gs232_protocol.h"
#include "support/fake_driver_port.h"
#include "support/temp_dir.h"

namespace zazo::zazod {
namespace {

using testing::FakeDriverPort;
using zazo::testing::TempDir;

// A GS-232B server on a pseudo-terminal with a symlink, over a fake driver;
// the test plays the tracker on the terminal's other side and runs the
// loop in short bounded slices.
class SerialServerTest : public ::testing::Test {
 protected:
  SerialServerTest() {
    driver_.azimuth = 123;
    driver_.elevation = 45;
    SerialServerOptions o;
    o.name = "GS-232";
    o.where = {true, dir_.File("rotor")};
    o.max_line = 64;
    server_ = std::make_unique<SerialServer>(
        io_, o,
        [this](const std::string& port_name) {
          return std::make_unique<SerialRotorSession>(
              rotor_, 1, std::make_unique<Gs232CommandSet>(Gs232Model::kB),
              std::chrono::seconds(10), "GS-232 " + port_name);
        },
        log_);
  }
  ~SerialServerTest() override {
    if (peer_ >= 0) ::close(peer_);
  }

  bool StartOrSkip() {
    Status s = server_->Start();
    if (!s.ok() && s.message().find("pseudo-terminal") != std::string::npos) return false;
    EXPECT_TRUE(s.ok()) << s.message();
    return s.ok();
  }
  void OpenPeer() {
    if (peer_ >= 0) ::close(peer_);
    peer_ = ::open(dir_.File("rotor").c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    ASSERT_GE(peer_, 0);
    termios t{};
    ::tcgetattr(peer_, &t);
    ::cfmakeraw(&t);
    ::tcsetattr(peer_, TCSANOW, &t);
  }
  // Sends `bytes` and runs the loop until `want` bytes of reply came (or a
  // second passed; a tenth of one when none are wanted); returns them.
  std::string Ask(const std::string& bytes, std::size_t want) {
    EXPECT_EQ(::write(peer_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    std::string got;
    const int slices = want == 0 ? 10 : 100;
    for (int i = 0; i < slices && (want == 0 || got.size() < want); ++i) {
      io_.run_for(std::chrono::milliseconds(10));
      io_.restart();
      char buffer[256];
      ssize_t n = ::read(peer_, buffer, sizeof buffer);
      if (n > 0) got.append(buffer, static_cast<std::size_t>(n));
    }
    return got;
  }

  TempDir dir_;
  boost::asio::io_context io_;
  FakeDriverPort driver_;
  MemoryLogger log_;
  RotorService rotor_{driver_, RotorConfig{}, log_};
  std::unique_ptr<SerialServer> server_;
  int peer_ = -1;
};

TEST_F(SerialServerTest, AnswersLineByLineAndShrugsOffBadBytes) {
  if (!StartOrSkip()) GTEST_SKIP() << "no pseudo-terminals here";
  ASSERT_EQ(log_.lines.size(), 1u);
  EXPECT_EQ(log_.lines[0], "GS-232 on pseudo-terminal " + server_->port_name() + " (symlink " +
                               dir_.File("rotor") + ")");
  OpenPeer();
  EXPECT_EQ(Ask("C2\r", 16), "AZ=123  EL=045\r\n");
  // CR, LF or both end a command; a target answers nothing.
  EXPECT_EQ(Ask("W200 010\r\rC\n", 8), "AZ=123\r\n");
  EXPECT_EQ(driver_.calls.back(), FakeDriverPort::Rotor(ROTOR_GET_POSITION));
  EXPECT_EQ(driver_.calls[driver_.calls.size() - 2],
            FakeDriverPort::Rotor(ROTOR_SET_TARGET, 200, 10));
  // A line over the limit, split over writes: one error reply, then the
  // next command is read as usual.
  EXPECT_EQ(Ask(std::string(50, 'W'), 0), "");
  EXPECT_EQ(Ask(std::string(5000, 'W') + "\rB\r", 12), "?>\r\nEL=045\r\n");
  // NUL (a break reads as one), binary and control bytes: error replies.
  EXPECT_EQ(Ask(std::string("\0\r\xff\x80\r\x1b[A\r", 9), 12), "?>\r\n?>\r\n?>\r\n");
  // The tracker closes and opens the terminal again; the same session
  // goes on.
  OpenPeer();
  EXPECT_EQ(Ask("B\r", 8), "EL=045\r\n");
  // Every refusal is in the log, with the request printable.
  bool logged = false;
  for (const std::string& line : log_.lines) {
    logged = logged || line.find("'\\xff\\x80': not a command") != std::string::npos;
  }
  EXPECT_TRUE(logged);

  server_->Stop();
  EXPECT_EQ(::access(dir_.File("rotor").c_str(), F_OK), -1) << "symlink left behind";
}

TEST_F(SerialServerTest, ReportsWhyItCannotOpen) {
  dir_.Write("rotor", "a file, not a symlink");
  Status s = server_->Start();
  EXPECT_FALSE(s.ok());
  EXPECT_EQ(dir_.Read("rotor"), "a file, not a symlink");
}

}  // namespace
}  // namespace zazo::zazod
