#include "host/web/web_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>

#include "host/web/asio.h"
#include "host/web/web_presenter.h"

namespace zazo::web {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// A blocking loopback client that speaks just enough HTTP and WebSocket.
class RawClient {
 public:
  explicit RawClient(std::uint16_t port) {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    timeval tv{5, 0};
    ::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    connected_ = ::connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
  }
  ~RawClient() { ::close(fd_); }
  bool connected() const { return connected_; }

  void Write(const std::string& s) {
    std::size_t done = 0;
    while (done < s.size()) {
      const ssize_t n = ::send(fd_, s.data() + done, s.size() - done, MSG_NOSIGNAL);
      if (n <= 0) return;
      done += static_cast<std::size_t>(n);
    }
  }
  // Reads until the connection closes, `until` appears, or 5 s pass.
  std::string ReadUntil(const std::string& until) {
    while (buffer_.find(until) == std::string::npos) {
      char chunk[4096];
      const ssize_t n = ::recv(fd_, chunk, sizeof chunk, 0);
      if (n <= 0) break;
      buffer_.append(chunk, static_cast<std::size_t>(n));
    }
    return buffer_;
  }
  // The whole response to a request sent with "Connection: close".
  std::string ReadAll() { return ReadUntil(std::string(1, '\0') + "never"); }

  // Completes an upgrade; true when the server answered 101.
  bool Upgrade(const std::string& target, const std::string& host, const std::string& origin) {
    std::string req = "GET " + target + " HTTP/1.1\r\nHost: " + host +
                      "\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                      "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n";
    if (!origin.empty()) req += "Origin: " + origin + "\r\n";
    Write(req + "\r\n");
    const std::string head = ReadUntil("\r\n\r\n");
    const std::size_t end = head.find("\r\n\r\n");
    if (end == std::string::npos) return false;
    buffer_.erase(0, end + 4);
    return head.rfind("HTTP/1.1 101", 0) == 0;
  }
  // Sends one masked text frame.
  void SendText(const std::string& text) {
    std::string f;
    f.push_back(static_cast<char>(0x81));
    const std::size_t n = text.size();
    if (n < 126) {
      f.push_back(static_cast<char>(0x80 | n));
    } else {
      f.push_back(static_cast<char>(0x80 | 126));
      f.push_back(static_cast<char>(n >> 8));
      f.push_back(static_cast<char>(n & 0xFF));
    }
    const char mask[4] = {0x12, 0x34, 0x56, 0x78};
    f.append(mask, 4);
    for (std::size_t i = 0; i < n; ++i) f.push_back(static_cast<char>(text[i] ^ mask[i % 4]));
    Write(f);
  }
  // Reads server frames until one whose text contains `needle` (returns it),
  // a close frame or the end (returns "").
  std::string NextTextWith(const std::string& needle) {
    for (;;) {
      while (buffer_.size() < 2 || buffer_.size() < FrameSize()) {
        char chunk[4096];
        const ssize_t n = ::recv(fd_, chunk, sizeof chunk, 0);
        if (n <= 0) return "";
        buffer_.append(chunk, static_cast<std::size_t>(n));
      }
      const std::size_t size = FrameSize();
      const std::size_t header = size - PayloadLength();
      const int opcode = buffer_[0] & 0x0F;
      std::string payload = buffer_.substr(header, size - header);
      buffer_.erase(0, size);
      if (opcode == 8) {
        closed_ = true;
        return "";
      }
      if (opcode == 1 && payload.find(needle) != std::string::npos) return payload;
    }
  }
  bool closed() const { return closed_; }

 private:
  std::size_t PayloadLength() const {
    const std::size_t len7 = static_cast<unsigned char>(buffer_[1]) & 0x7F;
    if (len7 < 126) return len7;
    if (buffer_.size() < 4) return 1 << 20;
    return (static_cast<std::size_t>(static_cast<unsigned char>(buffer_[2])) << 8) |
           static_cast<unsigned char>(buffer_[3]);
  }
  std::size_t FrameSize() const {
    const std::size_t len7 = static_cast<unsigned char>(buffer_[1]) & 0x7F;
    const std::size_t header = len7 < 126 ? 2 : 4;
    return header + PayloadLength();
  }

  int fd_ = -1;
  bool connected_ = false;
  bool closed_ = false;
  std::string buffer_;
};

class FakeHost final : public PageHost {
 public:
  PageStatus Status() override {
    PageStatus s;
    s.driver_state = "enabled";
    return s;
  }
  std::int32_t Configure() override { return 0; }
  bool Restart() override { return true; }
  void SimTurn(SimAxis, std::int8_t) override {}
  void SimTrim(SimAxis, std::int8_t step) override { trims += step; }
  std::atomic<int> trims{0};
};

// A presenter on a loopback port, its loop on a thread of its own.
class Served {
 public:
  explicit Served(std::string token = "") {
    WebServerOptions o;
    o.bind_address = "127.0.0.1";
    o.port = 0;
    o.token = std::move(token);
    presenter_ = std::make_unique<WebPresenter>(io_, o, [this](std::string_view line) {
      std::lock_guard lock(mu_);
      log_ += std::string(line) + "\n";
    });
    EXPECT_FALSE(presenter_->Start(host));
    port = presenter_->port();
    thread_ = std::thread([this] { io_.run(); });
  }
  ~Served() {
    boost::asio::post(io_, [this] { presenter_->Stop(); });
    io_.stop();
    thread_.join();
    presenter_.reset();
  }
  std::string log() {
    std::lock_guard lock(mu_);
    return log_;
  }
  std::string Host() const { return "127.0.0.1:" + std::to_string(port); }
  // Waits (bounded) for a log line the loop thread writes.
  bool Logged(const std::string& text) {
    for (int i = 0; i < 200; ++i) {
      if (log().find(text) != std::string::npos) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }

  FakeHost host;
  std::uint16_t port = 0;

 private:
  boost::asio::io_context io_;
  std::unique_ptr<WebPresenter> presenter_;
  std::thread thread_;
  std::mutex mu_;
  std::string log_;
};

std::string Get(std::uint16_t port, const std::string& target, const std::string& host,
                const std::string& origin = "") {
  RawClient c(port);
  EXPECT_TRUE(c.connected());
  std::string req = "GET " + target + " HTTP/1.1\r\nHost: " + host + "\r\nConnection: close\r\n";
  if (!origin.empty()) req += "Origin: " + origin + "\r\n";
  c.Write(req + "\r\n");
  return c.ReadAll();
}

std::string StatusLine(const std::string& response) { return response.substr(0, response.find("\r\n")); }

TEST(WebServerTest, ForeignHostOrOriginIsRefused) {
  Served s;
  const std::string self = s.Host();
  const std::string port = std::to_string(s.port);
  struct Case {
    std::string host;
    std::string origin;
    const char* status;
  };
  const Case cases[] = {
      {self, "", "HTTP/1.1 200 OK"},
      {"localhost:" + port, "", "HTTP/1.1 200 OK"},
      {self, "http://" + self, "HTTP/1.1 200 OK"},
      {"evil.example:" + port, "", "HTTP/1.1 403 Forbidden"},
      {"127.0.0.1", "", "HTTP/1.1 403 Forbidden"},
      {"127.0.0.1:1", "", "HTTP/1.1 403 Forbidden"},
      {self, "http://evil.example", "HTTP/1.1 403 Forbidden"},
      {self, "http://evil.example:" + port, "HTTP/1.1 403 Forbidden"},
      {self, "null", "HTTP/1.1 403 Forbidden"},
  };
  for (const Case& c : cases) {
    const std::string response = Get(s.port, "/", c.host, c.origin);
    EXPECT_EQ(StatusLine(response), c.status) << "Host " << c.host << " Origin " << c.origin;
  }
  EXPECT_THAT(s.log(), HasSubstr("foreign Host"));
  EXPECT_THAT(s.log(), HasSubstr("foreign Origin"));
}

TEST(WebServerTest, ServesThePageAndNothingElse) {
  Served s;
  const std::string page = Get(s.port, "/", s.Host());
  EXPECT_EQ(StatusLine(page), "HTTP/1.1 200 OK");
  EXPECT_THAT(page, HasSubstr("Content-Security-Policy"));
  EXPECT_THAT(page, HasSubstr("src=\"page.js\""));  // no token: no query
  EXPECT_EQ(StatusLine(Get(s.port, "/page.js", s.Host())), "HTTP/1.1 200 OK");
  EXPECT_EQ(StatusLine(Get(s.port, "/page.css", s.Host())), "HTTP/1.1 200 OK");
  EXPECT_EQ(StatusLine(Get(s.port, "/../etc/passwd", s.Host())), "HTTP/1.1 404 Not Found");
  RawClient post(s.port);
  post.Write("POST / HTTP/1.1\r\nHost: " + s.Host() + "\r\nConnection: close\r\n\r\n");
  EXPECT_EQ(StatusLine(post.ReadAll()), "HTTP/1.1 405 Method Not Allowed");
}

TEST(WebServerTest, WebSocketNeedsItsOwnOrigin) {
  Served s;
  {
    RawClient c(s.port);
    EXPECT_FALSE(c.Upgrade("/ws", s.Host(), ""));  // no Origin at all
  }
  {
    RawClient c(s.port);
    EXPECT_FALSE(c.Upgrade("/ws", s.Host(), "http://evil.example"));
  }
  {
    RawClient c(s.port);
    EXPECT_FALSE(c.Upgrade("/ws", "evil.example:" + std::to_string(s.port), "http://" + s.Host()));
  }
  RawClient c(s.port);
  EXPECT_TRUE(c.Upgrade("/ws", s.Host(), "http://" + s.Host()));
  EXPECT_THAT(c.NextTextWith("\"type\":\"status\""), HasSubstr("Rotor,Radio:Zelmoor Driver for Windows"));
}

TEST(WebServerTest, BadMessagesGetAnErrorAndTheSessionLivesOn) {
  Served s;
  RawClient c(s.port);
  ASSERT_TRUE(c.Upgrade("/ws", s.Host(), "http://" + s.Host()));
  const struct {
    const char* message;
    const char* reason;
  } cases[] = {
      {"{nonsense", "not JSON"},
      {R"({"type":"launch"})", "unknown message type"},
      {R"({"type":"sim_trim","axis":"azimuth","step":"1"})", "must be an integer"},
      {R"({"type":"command","dialog":5,"id":1})", "the setup is not open in this page"},
  };
  for (const auto& t : cases) {
    c.SendText(t.message);
    EXPECT_THAT(c.NextTextWith("\"type\":\"error\""), HasSubstr(t.reason)) << t.message;
  }
  // Still served: a good message reaches the host.
  c.SendText(R"({"type":"sim_trim","axis":"azimuth","step":3})");
  c.SendText(R"({"type":"reboot"})");
  EXPECT_THAT(c.NextTextWith("\"type\":\"error\""), HasSubstr("unknown message type"));
  EXPECT_EQ(s.host.trims.load(), 3);
  EXPECT_THAT(s.log(), HasSubstr("bad message"));
}

TEST(WebServerTest, OversizedMessageClosesTheSession) {
  Served s;
  RawClient c(s.port);
  ASSERT_TRUE(c.Upgrade("/ws", s.Host(), "http://" + s.Host()));
  c.SendText(std::string(40000, ' '));
  EXPECT_EQ(c.NextTextWith("never"), "");
  EXPECT_TRUE(s.Logged("oversized"));
}

TEST(WebServerTest, TokenOnEveryRequestAndMessage) {
  const std::string token = "s3cret-token-0123456789";
  Served s(token);
  EXPECT_EQ(StatusLine(Get(s.port, "/", s.Host())), "HTTP/1.1 401 Unauthorized");
  EXPECT_EQ(StatusLine(Get(s.port, "/?token=wrong-token-0123456789", s.Host())),
            "HTTP/1.1 401 Unauthorized");
  EXPECT_EQ(StatusLine(Get(s.port, "/page.js", s.Host())), "HTTP/1.1 401 Unauthorized");
  const std::string page = Get(s.port, "/?token=" + token, s.Host());
  EXPECT_EQ(StatusLine(page), "HTTP/1.1 200 OK");
  EXPECT_THAT(page, HasSubstr("page.js?token=" + token));
  {
    RawClient c(s.port);
    EXPECT_FALSE(c.Upgrade("/ws", s.Host(), "http://" + s.Host()));
  }
  RawClient c(s.port);
  ASSERT_TRUE(c.Upgrade("/ws?token=" + token, s.Host(), "http://" + s.Host()));
  c.SendText(R"({"type":"sim_trim","axis":"azimuth","step":2,"token":")" + token + "\"}");
  c.SendText(R"({"type":"sim_trim","axis":"azimuth","step":5})");
  EXPECT_THAT(c.NextTextWith("\"type\":\"error\""), HasSubstr("missing or wrong token"));
  EXPECT_EQ(c.NextTextWith("never"), "");  // and the session is closed
  EXPECT_EQ(s.host.trims.load(), 2);
  // The token never reaches the log.
  EXPECT_THAT(s.log(), Not(HasSubstr(token)));
  EXPECT_THAT(s.log(), HasSubstr("missing or wrong token"));
}

TEST(WebServerTest, ConnectionsAreBounded) {
  Served s;
  std::vector<std::unique_ptr<RawClient>> held;
  for (int i = 0; i < 16; ++i) {
    held.push_back(std::make_unique<RawClient>(s.port));
    ASSERT_TRUE(held.back()->connected());
  }
  // Let the server accept all of them before the one too many.
  EXPECT_EQ(StatusLine(Get(s.port, "/", s.Host())), "");
  held.pop_back();
  std::string response;
  for (int i = 0; i < 50 && response.empty(); ++i) {
    response = StatusLine(Get(s.port, "/", s.Host()));
    if (response.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_EQ(response, "HTTP/1.1 200 OK");
  EXPECT_THAT(s.log(), HasSubstr("too many connections"));
}

}  // namespace
}  // namespace zazo::web
