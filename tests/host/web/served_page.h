#ifndef ZAZO_TESTS_HOST_WEB_SERVED_PAGE_H_
#define ZAZO_TESTS_HOST_WEB_SERVED_PAGE_H_

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "host/common/logger.h"
#include "host/web/asio.h"
#include "host/web/web_presenter.h"

// Helpers of the page server's tests: the page on a loopback port with its
// driver thread and network threads, and a raw client for it.
namespace zazo::web::testing {

// A blocking loopback client that speaks just enough HTTP and WebSocket.
class RawClient {
 public:
  // `from`: the loopback address to connect from (any of 127.0.0.0/8), to
  // stand for several client machines.
  explicit RawClient(std::uint16_t port, const char* from = nullptr) {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    timeval tv{5, 0};
    ::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    if (from != nullptr) {
      sockaddr_in source{};
      source.sin_family = AF_INET;
      ::inet_pton(AF_INET, from, &source.sin_addr);
      ::bind(fd_, reinterpret_cast<sockaddr*>(&source), sizeof source);
    }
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
  // Whether the server has closed the connection by now (nothing waited for).
  // Whether the server has closed the connection; what it sent before
  // (the rest of a response not read) is skipped.
  bool ClosedByServer() {
    char chunk[4096];
    for (;;) {
      const ssize_t n = ::recv(fd_, chunk, sizeof chunk, MSG_DONTWAIT);
      if (n == 0) return true;
      if (n < 0) return false;
    }
  }
  // The whole response to a request sent with "Connection: close".
  std::string ReadAll() { return ReadUntil(std::string(1, '\0') + "never"); }

  // Completes an upgrade; true when the server answered 101.
  bool Upgrade(const std::string& target, const std::string& host, const std::string& origin) {
    std::string req =
        "GET " + target + " HTTP/1.1\r\nHost: " + host +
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
      const bool last = (buffer_[0] & 0x80) != 0;
      std::string payload = buffer_.substr(header, size - header);
      buffer_.erase(0, size);
      if (opcode == 8) {
        closed_ = true;
        return "";
      }
      // Long messages come in fragments: a text frame, then continuations.
      if (opcode == 1) {
        message_ = std::move(payload);
        text_ = true;
      } else if (opcode == 0) {
        message_ += payload;
      } else {
        continue;
      }
      if (!last || !text_) continue;
      text_ = false;
      if (message_.find(needle) != std::string::npos) return std::move(message_);
    }
  }
  bool closed() const { return closed_; }
  // For `time`, answers each ping with its pong, as a browser does for an
  // open page; returns how many it answered. A close frame or the end of
  // the connection ends it early (closed()).
  int AnswerPingsFor(std::chrono::milliseconds time) {
    const auto end = std::chrono::steady_clock::now() + time;
    int answered = 0;
    for (;;) {
      while (buffer_.size() < 2 || buffer_.size() < FrameSize()) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            end - std::chrono::steady_clock::now());
        pollfd p{fd_, POLLIN, 0};
        if (left.count() <= 0 || ::poll(&p, 1, static_cast<int>(left.count())) != 1) {
          return answered;
        }
        char chunk[4096];
        const ssize_t n = ::recv(fd_, chunk, sizeof chunk, 0);
        if (n <= 0) {
          closed_ = true;
          return answered;
        }
        buffer_.append(chunk, static_cast<std::size_t>(n));
      }
      const std::size_t size = FrameSize();
      const std::size_t header = size - PayloadLength();
      const int opcode = buffer_[0] & 0x0F;
      const std::string payload = buffer_.substr(header, size - header);
      buffer_.erase(0, size);
      if (opcode == 8) {
        closed_ = true;
        return answered;
      }
      if (opcode != 9 || payload.size() > 125) continue;
      std::string pong;
      pong.push_back(static_cast<char>(0x8A));
      pong.push_back(static_cast<char>(0x80 | payload.size()));
      const char mask[4] = {0x12, 0x34, 0x56, 0x78};
      pong.append(mask, 4);
      for (std::size_t i = 0; i < payload.size(); ++i) {
        pong.push_back(static_cast<char>(payload[i] ^ mask[i % 4]));
      }
      Write(pong);
      ++answered;
    }
  }
  // Sends a close frame, as a page that is closed does.
  void SendClose() {
    const char frame[] = {static_cast<char>(0x88), static_cast<char>(0x80), 0x12, 0x34, 0x56, 0x78};
    Write(std::string(frame, sizeof frame));
  }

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
  std::string message_;  // the text message being reassembled
  bool text_ = false;
};

// The daemon side as the tests need it: Configure runs whatever the test
// put there (on the driver thread), the rest is counted, and the simulated
// controller's turn buttons are recorded as a motor would see them. The
// saved slots reach the status through Refresh, on the driver thread, as
// zazod's do.
class FakeHost final : public PageHost {
 public:
  PageStatus Status() override {
    PageStatus s;
    s.driver_state = "enabled";
    {
      std::lock_guard lock(mu_);
      s.slots = refreshed_slots_;
      s.saved = refreshed_settings_;
    }
    s.simulated = true;
    s.sim_azimuth.turning = static_cast<std::int8_t>(turning[0].load());
    s.sim_elevation.turning = static_cast<std::int8_t>(turning[1].load());
    return s;
  }
  void Refresh() override {
    std::lock_guard lock(mu_);
    refreshed_slots_ = saved_slots;
    refreshed_settings_ = read_saved ? read_saved() : saved_settings;
  }
  std::int32_t Configure() override {
    const std::int32_t r = configure ? configure() : 0;
    configured = r;
    ++configures;
    Refresh();  // as zazod's host does once the setup has ended
    return r;
  }
  bool Restart() override {
    ++restarts;
    return restart_succeeds;
  }
  zazo::Status SettingsSaved() override {
    return unsaved.empty() ? zazo::Status::Ok() : zazo::Status::Error(unsaved);
  }
  zazo::Status RestoreSaved() override {
    ++restores;
    return restore_fails ? zazo::Status::Error("the settings move the board to another Port")
                         : zazo::Status::Ok();
  }
  void SimTurn(SimAxis axis, std::int8_t direction) override {
    turning[axis == SimAxis::kAzimuth ? 0 : 1] = direction;
    ++turns;
  }
  void SimTrim(SimAxis, std::int8_t step) override { trims += step; }
  void TakeOver() override { ++take_overs; }

  std::function<std::int32_t()> configure;
  std::string unsaved;  // why SettingsSaved fails; empty: it succeeds
  bool restart_succeeds = true;
  // Set on the test's thread before the driver thread refreshes.
  std::array<PageStatus::Slot, 4> saved_slots{};
  SettingsView saved_settings{};
  std::function<SettingsView()> read_saved;  // if set, what Refresh finds instead
  std::atomic<int> turning[2] = {0, 0};      // azimuth, elevation: -1, 0, +1
  std::atomic<int> turns{0};                 // SimTurn calls
  std::atomic<int> trims{0};
  std::atomic<int> take_overs{0};
  std::atomic<int> configures{0};
  std::atomic<int> configured{-100};
  std::atomic<int> restarts{0};
  std::atomic<bool> restore_fails{false};
  std::atomic<int> restores{0};

 private:
  std::mutex mu_;
  std::array<PageStatus::Slot, 4> refreshed_slots_{};
  SettingsView refreshed_settings_{};
};

// The page as zazod runs it, on a loopback port: its actions on a driver
// thread of their own, its sessions on two network threads. The driver
// thread's refresh, which sends the pages a status that changed, runs every
// `status_period`: by default never within a test, so that every status a
// page gets is one an event sent.
class Served {
 public:
  explicit Served(std::string token = "",
                  std::chrono::milliseconds status_period = std::chrono::hours(1),
                  const std::function<void(WebServerOptions&)>& adjust = {}) {
    WebServerOptions o;
    o.bind_address = "127.0.0.1";
    o.port = 0;
    o.token = std::move(token);
    if (adjust) adjust(o);
    actions_ = std::make_unique<PageActions>(driver_io_, log_, status_period);
    presenter_ = std::make_unique<WebPresenter>(network_io_, *actions_, o, log_);
    EXPECT_TRUE(presenter_->Start(host).ok());
    actions_->Start(host);
    port = presenter_->port();
    driver_thread_ = std::thread([this] { driver_io_.run(); });
    for (std::thread& t : network_threads_) t = std::thread([this] { network_io_.run(); });
  }
  ~Served() {
    presenter_->Stop();
    boost::asio::post(driver_io_, [this] { actions_->Stop(); });
    network_io_.stop();
    driver_io_.stop();
    for (std::thread& t : network_threads_) t.join();
    driver_thread_.join();
    presenter_.reset();
    actions_.reset();
  }
  std::string log() {
    std::string text;
    for (const std::string& line : log_.Lines()) text += line + "\n";
    return text;
  }
  DialogService& dialogs() { return actions_->dialogs(); }
  PageActions& actions() { return *actions_; }
  // Queues `f` to the driver thread.
  void Post(std::function<void()> f) { boost::asio::post(driver_io_, std::move(f)); }
  // Runs `f` on the driver thread and waits for it.
  void OnLoop(const std::function<void()>& f) {
    std::promise<void> done;
    boost::asio::post(driver_io_, [&] {
      f();
      done.set_value();
    });
    done.get_future().wait();
  }
  std::string Host() const { return "127.0.0.1:" + std::to_string(port); }
  // Waits (bounded) for a log line the page writes.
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
  zazod::MemoryLogger log_;  // outlives the parts that log to it
  boost::asio::io_context driver_io_;
  boost::asio::io_context network_io_;
  std::unique_ptr<PageActions> actions_;
  std::unique_ptr<WebPresenter> presenter_;
  std::thread driver_thread_;
  std::thread network_threads_[2];
};

}  // namespace zazo::web::testing

#endif  // ZAZO_TESTS_HOST_WEB_SERVED_PAGE_H_
