// zazod with every thread busy at once: rotctld and rigctld clients on the
// network threads, the setup page's sessions beside them, the driver thread
// serving their changes (from inside the setup dialog's modal loop too) and
// the timer thread's tick moving the simulated rotor. Every reply is
// checked; under ThreadSanitizer this is the test of the threads' sharing.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "host/web/served_page.h"
#include "host/zazod/daemon/daemon.h"
#include "host/zazod/daemon/loopback_daemon.h"
#include "host/zazod/net/boost_asio.h"
#include "support/temp_dir.h"

namespace zazo::zazod {
namespace {

namespace asio = boost::asio;
using asio::ip::tcp;
using web::testing::RawClient;

// How long the hamlib clients keep asking, at the least.
constexpr std::chrono::milliseconds kLoad{1500};

// Whether `reply` is rotctld's "p": two numbers within the rotor's ranges.
bool IsPosition(const std::string& reply) {
  double az = 0, el = 0;
  if (std::sscanf(reply.c_str(), "%lf\n%lf\n", &az, &el) != 2) return false;
  return az >= -180 && az <= 450 && el >= 0 && el <= 180;
}

// Reads statuses until one satisfies `want`; null when none came.
nlohmann::json NextStatus(RawClient& page, const std::function<bool(const nlohmann::json&)>& want) {
  for (int i = 0; i < 100; ++i) {
    const std::string text = page.NextTextWith("\"type\":\"status\"");
    if (text.empty()) break;
    nlohmann::json j = nlohmann::json::parse(text);
    if (want(j)) return j;
  }
  return nullptr;
}

bool RotorInRange(const nlohmann::json& status) {
  const auto& r = status["rotor"];
  return r["azimuth"] >= -180 && r["azimuth"] <= 450 && r["elevation"] >= 0 &&
         r["elevation"] <= 180;
}

TEST(DaemonUnderLoadTest, HamlibClientsAndThePageAtOnceWhileTheRotorMoves) {
  testing::TempDir dir;
  MemoryLogger log;
  DaemonOptions o = LoopbackOptions(dir.path());
  o.network.io_threads = 3;
  std::unique_ptr<Daemon> daemon;
  ASSERT_TRUE(Daemon::Start(o, log, &daemon).ok());
  std::thread driver_thread([&] { daemon->Run(); });
  const auto loopback = asio::ip::make_address("127.0.0.1");

  std::atomic<bool> done{false};
  std::atomic<int> bad{0};
  std::vector<std::thread> clients;
  // A tracker: targets and positions, in turn.
  std::atomic<int> tracker_requests{0};
  clients.emplace_back([&] {
    asio::io_context io;
    tcp::socket s(io);
    s.connect({loopback, daemon->rotctld_port()});
    for (int n = 0; !done.load(); ++n) {
      const std::string target =
          "P " + std::to_string(20 + (n * 37) % 300) + " " + std::to_string(10 + (n * 13) % 70);
      if (Ask(s, target) != "RPRT 0\n") ++bad;
      if (!IsPosition(Ask(s, "p", 2))) ++bad;
      ++tracker_requests;
    }
  });
  // A map display that only reads.
  std::atomic<int> reader_requests{0};
  clients.emplace_back([&] {
    asio::io_context io;
    tcp::socket s(io);
    s.connect({loopback, daemon->rotctld_port()});
    while (!done.load()) {
      if (!IsPosition(Ask(s, "p", 2))) ++bad;
      ++reader_requests;
    }
  });
  // Doppler correction on the radio: each frequency set reads back.
  std::atomic<int> radio_requests{0};
  clients.emplace_back([&] {
    asio::io_context io;
    tcp::socket s(io);
    s.connect({loopback, daemon->rigctld_port()});
    for (int n = 0; !done.load(); ++n) {
      const std::string hz = std::to_string(145800000 + (n % 16) * 10000);
      if (Ask(s, "F " + hz) != "RPRT 0\n") ++bad;
      if (Ask(s, "f") != hz + "\n") ++bad;
      ++radio_requests;
    }
  });
  // A second page that only watches the statuses the ticker sends.
  std::atomic<int> watched{0};
  clients.emplace_back([&] {
    RawClient page(daemon->http_port());
    const std::string host = "127.0.0.1:" + std::to_string(daemon->http_port());
    if (!page.Upgrade("/ws", host, "http://" + host)) ++bad;
    // The tracker's targets change the status all the time.
    for (int i = 0; i < 3; ++i) {
      const std::string text = page.NextTextWith("\"type\":\"status\"");
      if (text.empty() || !RotorInRange(nlohmann::json::parse(text))) ++bad;
      ++watched;
    }
  });

  const auto started = std::chrono::steady_clock::now();
  {
    // The page that acts: the simulated controller's buttons, then the
    // setup dialog, opened and closed while the others keep asking.
    RawClient page(daemon->http_port());
    const std::string host = "127.0.0.1:" + std::to_string(daemon->http_port());
    ASSERT_TRUE(page.Upgrade("/ws", host, "http://" + host));
    EXPECT_FALSE(NextStatus(page, RotorInRange).is_null());
    page.SendText(R"({"type":"sim_turn","axis":"azimuth","direction":1})");
    EXPECT_FALSE(NextStatus(page, [](const nlohmann::json& j) {
                   return j["sim"]["azimuth"]["turning"] == 1;
                 }).is_null());
    page.SendText(R"({"type":"sim_turn","axis":"azimuth","direction":0})");
    EXPECT_FALSE(NextStatus(page, [](const nlohmann::json& j) {
                   return j["sim"]["azimuth"]["turning"] == 0;
                 }).is_null());
    page.SendText(R"({"type":"sim_trim","axis":"elevation","step":2})");
    EXPECT_FALSE(NextStatus(page, [](const nlohmann::json& j) {
                   return j["sim"]["elevation"]["trim"] == 2;
                 }).is_null());

    // A burst of presses: each is answered with a status once the driver
    // thread has run it, while the page's socket is still busy sending.
    for (int i = 0; i < 50; ++i)
      page.SendText(R"({"type":"sim_trim","axis":"elevation","step":1})");
    EXPECT_FALSE(NextStatus(page, [](const nlohmann::json& j) {
                   return j["sim"]["elevation"]["trim"] == 52;
                 }).is_null());

    page.SendText(R"({"type":"setup"})");
    int dialog = 0;
    for (int i = 0; i < 100 && dialog == 0; ++i) {
      const std::string text = page.NextTextWith("\"type\":\"dialogs\"");
      if (text.empty()) break;
      const auto j = nlohmann::json::parse(text);
      if (j["owner"] == true && j["frames"].size() == 1) dialog = j["frames"][0]["handle"];
    }
    ASSERT_NE(dialog, 0);
    // The dialog stays open a while: the driver thread serves the others
    // from its modal loop meanwhile.
    const int before = tracker_requests.load() + radio_requests.load();
    for (int i = 0; i < 200 && tracker_requests.load() + radio_requests.load() < before + 20; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_GE(tracker_requests.load() + radio_requests.load(), before + 20);
    page.SendText(R"({"type":"close","dialog":)" + std::to_string(dialog) + "}");
    const nlohmann::json ended = NextStatus(page, [](const nlohmann::json& j) {
      return j["setup"] == "closed" && j["notice"].get<std::string>().find("Setup cancelled") == 0;
    });
    EXPECT_FALSE(ended.is_null());
  }
  const auto elapsed = std::chrono::steady_clock::now() - started;
  if (elapsed < kLoad) std::this_thread::sleep_for(kLoad - elapsed);
  done = true;
  for (std::thread& t : clients) t.join();
  daemon->Stop();
  driver_thread.join();

  EXPECT_EQ(bad.load(), 0);
  EXPECT_GT(tracker_requests.load(), 0);
  EXPECT_GT(reader_requests.load(), 0);
  EXPECT_GT(radio_requests.load(), 0);
  EXPECT_EQ(watched.load(), 3);
}

}  // namespace
}  // namespace zazo::zazod
