// zazod's threads seen from its clients: the daemon in-process on the
// wire-timed simulated board, with a CI-V radio on a 1200-baud Port B, so a
// frequency set keeps the driver thread busy for its 22 bytes' wire time
// (about 180 ms). Nothing here compares a time with a threshold: each check
// is about what had happened when a reply arrived, read off the bytes the
// simulated UART had put on the wire by then. Under ThreadSanitizer (preset
// tsan) the same runs cover the driver, network and timer threads together.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <memory>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "host/zazod/daemon/daemon.h"
#include "host/zazod/daemon/loopback_daemon.h"
#include "support/temp_dir.h"

namespace zazo::zazod {
namespace {

using std::chrono::steady_clock;
constexpr std::chrono::seconds kBound(20);  // far above any wait here, sanitizers included

// One CI-V radio serves receive and transmit on 430 MHz through Port B at
// 1200 baud, 8N1: a frequency set is its FreqTX and FreqRX, 11 bytes each.
constexpr char kSettings[] = R"([ZLM Setup]
Radio1=Icom
Radio1Port=1
Radio1Bands=0202

[Port B]
Baud=1200
Parity=1
DataBits=8
StopCode=1

[Icom]
Frequency=BCD5I
Pre=\FE \FE \60 \E0
Open=@Pre \07 \FD
FreqTX=@Pre \05 !TX \FD
FreqRX=@Pre \05 !RX \FD
ModeTXFM=@Pre \06 \05 \01 \FD
ModeRXFM=@ModeTXFM
ModeTXUSB=@Pre \06 \01 \01 \FD
ModeRXUSB=@ModeTXUSB
)";
constexpr std::uintmax_t kFrequencySetBytes = 22;

// A loopback client whose every wait is bounded.
class Client {
 public:
  explicit Client(std::uint16_t port) {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    connected_ = ::connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
  }
  ~Client() { ::close(fd_); }
  Client(const Client&) = delete;
  Client& operator=(const Client&) = delete;

  bool connected() const { return connected_; }
  void Send(const std::string& bytes) {
    ASSERT_EQ(::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL),
              static_cast<ssize_t>(bytes.size()));
  }
  // Whether a reply byte has arrived (without waiting for one).
  bool HasReply() {
    pollfd p{fd_, POLLIN, 0};
    return !buffer_.empty() || ::poll(&p, 1, 0) == 1;
  }
  // The next `n` reply lines, without their '\n'; fewer if the bound ran out
  // or the daemon closed the connection.
  std::vector<std::string> Lines(int n) {
    std::vector<std::string> lines;
    const auto deadline = steady_clock::now() + kBound;
    while (static_cast<int>(lines.size()) < n) {
      const std::size_t end = buffer_.find('\n');
      if (end != std::string::npos) {
        lines.push_back(buffer_.substr(0, end));
        buffer_.erase(0, end + 1);
        continue;
      }
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - steady_clock::now());
      pollfd p{fd_, POLLIN, 0};
      if (left.count() <= 0 || ::poll(&p, 1, static_cast<int>(left.count())) != 1) break;
      char chunk[4096];
      const ssize_t got = ::recv(fd_, chunk, sizeof chunk, 0);
      if (got <= 0) break;
      buffer_.append(chunk, static_cast<std::size_t>(got));
    }
    return lines;
  }
  std::string Line() {
    std::vector<std::string> one = Lines(1);
    return one.empty() ? "(no reply)" : one[0];
  }
  std::string Ask(const std::string& request) {
    Send(request + "\n");
    return Line();
  }

 private:
  int fd_ = -1;
  bool connected_ = false;
  std::string buffer_;
};

class DaemonThreadsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_.Write("zlmdrv.ini", kSettings);
    DaemonOptions o = LoopbackOptions(dir_.path());
    o.network.io_threads = 2;
    // Several clients tune the radios at once here: none of them owns them.
    o.network.shared_control = true;
    o.sim.port_b = dir_.File("port-b.bin");
    ASSERT_TRUE(Daemon::Start(o, log_, &daemon_).ok());
    driver_thread_ = std::thread([this] { daemon_->Run(); });
  }
  void TearDown() override {
    if (daemon_) daemon_->Stop();
    if (driver_thread_.joinable()) driver_thread_.join();
    daemon_.reset();
  }

  // What Port B has put on the wire so far.
  std::uintmax_t WireBytes() const {
    std::error_code ec;
    const std::uintmax_t n = std::filesystem::file_size(dir_.File("port-b.bin"), ec);
    return ec ? 0 : n;
  }
  // Waits until Port B's wire holds more than `bytes`.
  bool WaitForWireBeyond(std::uintmax_t bytes) const {
    const auto deadline = steady_clock::now() + kBound;
    while (WireBytes() <= bytes) {
      if (steady_clock::now() > deadline) return false;
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return true;
  }

  testing::TempDir dir_;
  MemoryLogger log_;
  std::unique_ptr<Daemon> daemon_;
  std::thread driver_thread_;
};

// While one client's frequency set is on the wire, other clients' reads
// (rotctld p, rigctld f) are answered from the snapshot: their replies come
// while the set's bytes are still going out, before its RPRT, and f gives
// the frequency the driver last reported until the set has finished.
TEST_F(DaemonThreadsTest, ASlowRadioCommandDelaysNoOtherClientsRead) {
  Client setter(daemon_->rigctld_port()), rotor(daemon_->rotctld_port()),
      reader(daemon_->rigctld_port());
  ASSERT_TRUE(setter.connected() && rotor.connected() && reader.connected());
  ASSERT_EQ(setter.Ask("F 435000000"), "RPRT 0");  // opens the radio too
  const std::uintmax_t before = WireBytes();

  setter.Send("F 435100000\n");
  // The driver thread is inside the set: its first byte has left.
  ASSERT_TRUE(WaitForWireBeyond(before)) << WireBytes();
  constexpr int kRounds = 2;
  for (int i = 0; i < kRounds; ++i) {
    rotor.Send("p\n");
    const std::vector<std::string> position = rotor.Lines(2);
    ASSERT_EQ(position.size(), 2u);
    EXPECT_TRUE(std::regex_match(position[0], std::regex(R"(-?\d+\.\d+)"))) << position[0];
    EXPECT_EQ(reader.Ask("f"), "435000000");
  }
  // Every read above was answered with the set still in flight.
  const std::uintmax_t during = WireBytes();
  EXPECT_FALSE(setter.HasReply());
  EXPECT_LT(during, before + kFrequencySetBytes)
      << "the reads were answered only after the set had left the wire";

  EXPECT_EQ(setter.Line(), "RPRT 0");
  EXPECT_EQ(WireBytes(), before + kFrequencySetBytes);  // RPRT once the bytes are out
  EXPECT_EQ(reader.Ask("f"), "435100000");
}

// A client that pipelines reads answered from the snapshot among requests
// for the driver thread gets its replies in its requests' order, each read
// reflecting the changes requested before it, on both protocols, while
// another client's slow set holds the driver thread so that every queued
// request waits behind it.
TEST_F(DaemonThreadsTest, EachConnectionsRepliesKeepItsRequestsOrder) {
  Client other(daemon_->rigctld_port()), rig(daemon_->rigctld_port()), rot(daemon_->rotctld_port());
  ASSERT_TRUE(other.connected() && rig.connected() && rot.connected());
  ASSERT_EQ(other.Ask("F 435000000"), "RPRT 0");
  const std::uintmax_t before = WireBytes();
  other.Send("F 435300000\n");
  ASSERT_TRUE(WaitForWireBeyond(before));

  // Each request with the lines its reply must be, in order; "#" is any
  // number.
  struct Exchange {
    const char* request;
    std::vector<std::string> reply;
  };
  // clang-format off
  const std::vector<Exchange> rigctld = {
      {"F 435100000", {"RPRT 0"}},  // queued behind the other client's set
      {"f", {"435100000"}},
      {"M USB 2400", {"RPRT 0"}},
      {"m", {"USB", "2400"}},
      {"\\chk_vfo", {"0"}},
      {"F 435200000", {"RPRT 0"}},
      {"f", {"435200000"}},
      {"M FM 15000", {"RPRT 0"}},
      {"m", {"FM", "15000"}},
  };
  // clang-format on
  const std::vector<Exchange> rotctld = {
      {"p", {"#", "#"}},
      {"P 10 20", {"RPRT 0"}},
      {"_", {"Zelmoor rotor (zazod)"}},
      {"S", {"RPRT 0"}},
      {"p", {"#", "#"}},
      {"P 30 40", {"RPRT 0"}},
      {"_", {"Zelmoor rotor (zazod)"}},
      {"K", {"RPRT 0"}},
      {"p", {"#", "#"}},
  };
  const auto pipeline = [](Client& c, const std::vector<Exchange>& exchanges) {
    std::string burst;
    for (const Exchange& e : exchanges) burst += std::string(e.request) + "\n";
    c.Send(burst);
  };
  pipeline(rig, rigctld);
  pipeline(rot, rotctld);
  const std::regex number(R"(-?\d+(\.\d+)?)");
  for (const auto& [client, exchanges] : {std::pair{&rig, &rigctld}, std::pair{&rot, &rotctld}}) {
    for (const Exchange& e : *exchanges) {
      const std::vector<std::string> got = client->Lines(static_cast<int>(e.reply.size()));
      ASSERT_EQ(got.size(), e.reply.size()) << e.request;
      for (std::size_t i = 0; i < got.size(); ++i) {
        if (e.reply[i] == "#") {
          EXPECT_TRUE(std::regex_match(got[i], number)) << e.request << ": " << got[i];
        } else {
          EXPECT_EQ(got[i], e.reply[i]) << e.request;
        }
      }
    }
  }
  EXPECT_EQ(other.Line(), "RPRT 0");
}

}  // namespace
}  // namespace zazo::zazod
