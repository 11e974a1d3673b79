// What zazod's setup page is told, end to end: refused requests with the
// client that sent them and why, the target a restart of the driver drives
// to again, the reload that "Restore the saved settings" runs.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>

#include "host/web/served_page.h"
#include "host/zazod/daemon/daemon.h"
#include "host/zazod/daemon/loopback_daemon.h"
#include "host/zazod/net/boost_asio.h"
#include "support/temp_dir.h"

namespace zazo::zazod {
namespace {

namespace asio = boost::asio;
using asio::ip::tcp;
using ::testing::HasSubstr;
using web::testing::RawClient;
using Json = nlohmann::json;

class PageStatusTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(Daemon::Start(LoopbackOptions(dir_.path()), log_, &daemon_).ok());
    loop_ = std::thread([this] { daemon_->Run(); });
    page_ = std::make_unique<RawClient>(daemon_->http_port());
    const std::string host = "127.0.0.1:" + std::to_string(daemon_->http_port());
    ASSERT_TRUE(page_->Upgrade("/ws", host, "http://" + host));
  }
  void TearDown() override {
    page_.reset();
    if (daemon_) daemon_->Stop();
    if (loop_.joinable()) loop_.join();
  }
  // The next status for which `want` holds; null when none came in time.
  Json NextStatus(const std::function<bool(const Json&)>& want) {
    for (;;) {
      const std::string text = page_->NextTextWith("\"type\":\"status\"");
      if (text.empty()) return nullptr;
      Json j = Json::parse(text);
      if (want(j)) return j;
    }
  }
  static std::string Client(const tcp::socket& s) {
    const tcp::endpoint e = s.local_endpoint();
    return e.address().to_string() + ":" + std::to_string(e.port());
  }
  // Opens the setup and presses `id` in its dialog.
  void SetupAndPress(int id) {
    page_->SendText(R"({"type":"setup"})");
    int handle = 0;
    while (handle == 0) {
      const std::string text = page_->NextTextWith("\"type\":\"dialogs\"");
      ASSERT_FALSE(text.empty());
      const Json j = Json::parse(text);
      if (j["owner"] == true && j["frames"].size() == 1) handle = j["frames"][0]["handle"];
    }
    page_->SendText(R"({"type":"command","dialog":)" + std::to_string(handle) + R"(,"id":)" +
                    std::to_string(id) + "}");
  }

  testing::TempDir dir_;
  MemoryLogger log_;
  std::unique_ptr<Daemon> daemon_;
  std::thread loop_;
  std::unique_ptr<RawClient> page_;
  asio::io_context io_;
};

TEST_F(PageStatusTest, ARefusedRequestIsShownWithItsClientAndReason) {
  tcp::socket rig(io_), rot(io_);
  rig.connect({asio::ip::make_address("127.0.0.1"), daemon_->rigctld_port()});
  rot.connect({asio::ip::make_address("127.0.0.1"), daemon_->rotctld_port()});
  // No radio of the demo serves 2400 MHz; 500 degrees is outside every
  // azimuth range.
  ASSERT_EQ(Ask(rig, "F 2400000000"), "RPRT -9\n");
  ASSERT_EQ(Ask(rot, "P 500 0"), "RPRT -1\n");

  struct Case {
    const char* server;
    std::string client;
    const char* request;
    int code;
    const char* reason;
  } cases[] = {
      {"rigctld", Client(rig), "F 2400000000", -9, "no radio slot serves receive 2400.000000 MHz"},
      {"rotctld", Client(rot), "P 500 0", -1, "outside the calibrated range: azimuth -180..450"},
  };
  const Json status = NextStatus([](const Json& j) { return j["refusals"].size() == 2; });
  ASSERT_FALSE(status.is_null());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.server);
    const Json* found = nullptr;
    for (const auto& r : status["refusals"]) {
      if (r["server"] == c.server) found = &r;
    }
    ASSERT_NE(found, nullptr);
    EXPECT_EQ((*found)["client"], c.client);
    EXPECT_EQ((*found)["request"], c.request);
    EXPECT_EQ((*found)["code"], c.code);
    EXPECT_THAT((*found)["reason"].get<std::string>(), HasSubstr(c.reason));
    EXPECT_EQ((*found)["time"].get<std::string>().size(), 8u);
  }
}

TEST_F(PageStatusTest, ATargetShownAfterTheSetupsRestartIsOneTheRotorDrivesTo) {
  tcp::socket rot(io_);
  rot.connect({asio::ip::make_address("127.0.0.1"), daemon_->rotctld_port()});
  ASSERT_EQ(Ask(rot, "P 200 10"), "RPRT 0\n");
  ASSERT_FALSE(
      NextStatus([](const Json& j) { return j["rotor"]["target_azimuth"] == 200; }).is_null());
  SetupAndPress(1);  // OK: saved, and the driver disabled and enabled again
  const Json after = NextStatus([](const Json& j) {
    return j["notice"].get<std::string>().find("was restarted") != std::string::npos;
  });
  ASSERT_FALSE(after.is_null());
  // The page still shows the target, and the rotor is on its way there:
  // the restart gave the driver the target again.
  EXPECT_EQ(after["rotor"]["target_azimuth"], 200) << after["rotor"].dump();
  const int away = std::abs(after["rotor"]["azimuth"].get<int>() - 200);
  EXPECT_FALSE(NextStatus([away](const Json& j) {
                 return j["rotor"]["target_azimuth"] == 200 &&
                        std::abs(j["rotor"]["azimuth"].get<int>() - 200) < away - 1;
               }).is_null());
}

TEST_F(PageStatusTest, RestoreReloadsTheDriverFromTheFile) {
  SetupAndPress(2);  // Cancel: the setup is closed again
  ASSERT_FALSE(NextStatus([](const Json& j) {
                 return j["notice"].get<std::string>().starts_with("Setup cancelled.");
               }).is_null());
  page_->SendText(R"({"type":"restore"})");
  const Json status = NextStatus([](const Json& j) {
    return j["notice"].get<std::string>().starts_with("The saved settings were restored");
  });
  ASSERT_FALSE(status.is_null());
  EXPECT_FALSE(status["notice_failed"].get<bool>());
  EXPECT_EQ(status["state"], "enabled");
  bool reloaded = false;
  for (int i = 0; i < 100 && !reloaded; ++i) {
    for (const std::string& line : log_.Lines()) {
      if (line.find("reload: driver") != std::string::npos) reloaded = true;
    }
    if (!reloaded) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_TRUE(reloaded);
}

}  // namespace
}  // namespace zazo::zazod
