#include "host/web/web_presenter.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <future>
#include <nlohmann/json.hpp>

#include "host/web/served_page.h"
#include "zazo/zazo.h"

namespace zazo::web {
namespace {

using ::testing::HasSubstr;
using testing::RawClient;
using testing::Served;

constexpr ControlTemplate kControls[] = {
    {kIdOk, ControlKind::kDefaultPushButton, "button", "OK", 10, 10, 37, 14, kTabStop},
    {kIdCancel, ControlKind::kPushButton, "button", "Cancel", 50, 10, 37, 14, kTabStop},
};
constexpr DialogTemplate kDialogs[] = {
    {100, "", "Setup", "MS Sans Serif", 8, 20, 20, 100, 40, kDialogModalFrame, kControls},
};
constexpr ResourceModule kModule{kDialogs, {}};

// DRV_CONFIGURE as the driver answers it: a dialog that ends with
// DRVCNF_RESTART on OK and DRVCNF_CANCEL on Cancel.
class SetupProc final : public DialogProcedure {
 public:
  explicit SetupProc(DialogService& d) : dialogs_(d) {}
  std::int16_t Call(std::uint16_t dialog, std::uint16_t message, std::uint16_t wparam,
                    std::intptr_t) override {
    if (message == kWmCommand && wparam == kIdOk) dialogs_.EndDialog(dialog, DRVCNF_RESTART);
    if (message == kWmCommand && wparam == kIdCancel) dialogs_.EndDialog(dialog, DRVCNF_CANCEL);
    return 1;
  }

 private:
  DialogService& dialogs_;
};

class WebPresenterTest : public ::testing::Test {
 protected:
  WebPresenterTest() {
    served_.host.configure = [this] {
      SetupProc proc(served_.dialogs());
      return static_cast<std::int32_t>(served_.dialogs().DialogBox(kModule, 100, 0, proc));
    };
  }

  std::unique_ptr<RawClient> Page() {
    auto c = std::make_unique<RawClient>(served_.port);
    EXPECT_TRUE(c->Upgrade("/ws", served_.Host(), "http://" + served_.Host()));
    return c;
  }
  // Waits for the page's dialog snapshot with one frame; its handle.
  static int OpenDialog(RawClient& c) {
    for (;;) {
      const std::string text = c.NextTextWith("\"type\":\"dialogs\"");
      if (text.empty()) return 0;
      const auto j = nlohmann::json::parse(text);
      if (j["owner"] == true && j["frames"].size() == 1) return j["frames"][0]["handle"];
    }
  }
  bool WaitFor(const std::atomic<int>& value, int want) {
    for (int i = 0; i < 500 && value.load() != want; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return value.load() == want;
  }

  Served served_;
};

TEST_F(WebPresenterTest, OneSetupAtATimeAndOkRestartsTheDriver) {
  auto a = Page();
  auto b = Page();
  a->SendText(R"({"type":"setup"})");
  const int handle = OpenDialog(*a);
  ASSERT_NE(handle, 0);
  EXPECT_THAT(b->NextTextWith("\"setup\":\"elsewhere\""), HasSubstr("\"type\":\"status\""));
  b->SendText(R"({"type":"setup"})");
  EXPECT_THAT(b->NextTextWith("\"type\":\"error\""), HasSubstr("open in another browser"));
  b->SendText(R"({"type":"command","dialog":)" + std::to_string(handle) + R"(,"id":1})");
  EXPECT_THAT(b->NextTextWith("\"type\":\"error\""), HasSubstr("not open in this page"));
  a->SendText(R"({"type":"setup"})");
  EXPECT_THAT(a->NextTextWith("\"type\":\"error\""), HasSubstr("already open in this page"));
  EXPECT_EQ(served_.host.configures.load(), 0);  // still inside the one DRV_CONFIGURE

  a->SendText(R"({"type":"command","dialog":)" + std::to_string(handle) + R"(,"id":1})");
  EXPECT_THAT(a->NextTextWith("restarted"), HasSubstr("\"setup\":\"closed\""));
  EXPECT_EQ(served_.host.configured.load(), DRVCNF_RESTART);
  EXPECT_EQ(served_.host.restarts.load(), 1);
}

TEST_F(WebPresenterTest, RestoringTheSavedSettingsWaitsForTheSetupToClose) {
  auto a = Page();
  a->SendText(R"({"type":"setup"})");
  const int handle = OpenDialog(*a);
  ASSERT_NE(handle, 0);
  a->SendText(R"({"type":"restore"})");
  EXPECT_THAT(a->NextTextWith("\"type\":\"error\""), HasSubstr("close the setup before"));
  a->SendText(R"({"type":"command","dialog":)" + std::to_string(handle) + R"(,"id":2})");
  ASSERT_NE(a->NextTextWith("Setup cancelled."), "");
  EXPECT_EQ(served_.host.restores.load(), 0);

  served_.host.restore_fails = true;
  a->SendText(R"({"type":"restore"})");
  EXPECT_THAT(a->NextTextWith("\"type\":\"error\""),
              HasSubstr("the saved settings were not restored: the settings move the board"));
  served_.host.restore_fails = false;
  a->SendText(R"({"type":"restore"})");
  const std::string status = a->NextTextWith("The saved settings were restored");
  EXPECT_THAT(status, HasSubstr("\"notice_failed\":false"));
  EXPECT_EQ(served_.host.restores.load(), 2);
}

TEST_F(WebPresenterTest, ASaveThatMissedTheFileIsNotCalledSaved) {
  served_.host.unsaved = "cannot write /cfg/zlmdrv.ini: Read-only file system";
  auto a = Page();
  a->SendText(R"({"type":"setup"})");
  const int handle = OpenDialog(*a);
  ASSERT_NE(handle, 0);
  a->SendText(R"({"type":"command","dialog":)" + std::to_string(handle) + R"(,"id":1})");
  const std::string status = a->NextTextWith("restarted");
  EXPECT_THAT(status, HasSubstr("could not be saved (cannot write /cfg/zlmdrv.ini: Read-only"));
  EXPECT_THAT(status, ::testing::Not(HasSubstr("Settings saved")));
  // Shown as the failure it is, not in the style of a success.
  EXPECT_THAT(status, HasSubstr("\"notice_failed\":true"));
  EXPECT_EQ(served_.host.restarts.load(), 1);
}

TEST_F(WebPresenterTest, OwnerGoingAwayCancelsTheSetup) {
  auto b = Page();
  {
    auto a = Page();
    a->SendText(R"({"type":"setup"})");
    ASSERT_NE(OpenDialog(*a), 0);
    EXPECT_THAT(b->NextTextWith("\"setup\":\"elsewhere\""), HasSubstr("\"type\":\"status\""));
  }  // a's socket closes with the dialog open
  ASSERT_TRUE(WaitFor(served_.host.configures, 1));
  EXPECT_EQ(served_.host.configured.load(), DRVCNF_CANCEL);
  EXPECT_EQ(served_.host.restarts.load(), 0);
  EXPECT_TRUE(served_.Logged("cancelling its dialogs"));
  // The other page may open the setup once it hears that it is closed
  // (which comes just after DRV_CONFIGURE returns).
  EXPECT_THAT(b->NextTextWith("\"setup\":\"closed\""), HasSubstr("\"type\":\"status\""));
  b->SendText(R"({"type":"setup"})");
  const int handle = OpenDialog(*b);
  ASSERT_NE(handle, 0);
  b->SendText(R"({"type":"close","dialog":)" + std::to_string(handle) + "}");
  ASSERT_TRUE(WaitFor(served_.host.configures, 2));
  EXPECT_EQ(served_.host.configured.load(), DRVCNF_CANCEL);
}

// The safety path: a turn button held in a page that goes away must not
// leave its motor running, whether the page closed its socket properly or
// the connection was simply lost.
TEST_F(WebPresenterTest, APageGoingAwayStopsTheMotorItHeld) {
  struct Case {
    const char* name;
    const char* axis;
    int index;
    bool close_frame;  // a close frame first, or the connection just drops
  } cases[] = {
      {"azimuth, page closed", "azimuth", 0, true},
      {"azimuth, connection lost", "azimuth", 0, false},
      {"elevation, page closed", "elevation", 1, true},
      {"elevation, connection lost", "elevation", 1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto other = Page();  // holds nothing: its staying must not matter
    {
      auto a = Page();
      a->SendText(std::string(R"({"type":"sim_turn","axis":")") + c.axis + R"(","direction":-1})");
      ASSERT_TRUE(WaitFor(served_.host.turning[c.index], -1));
      if (c.close_frame) {
        a->SendClose();
        EXPECT_EQ(a->NextTextWith("never"), "");
        EXPECT_TRUE(a->closed());  // the server answered the close
      }
    }
    EXPECT_TRUE(WaitFor(served_.host.turning[c.index], 0));
    EXPECT_EQ(served_.host.turning[1 - c.index].load(), 0);
  }
}

// Every status below is sent by the event itself: the ticker does not run
// within these tests, so a page that did not get it at once never would.
TEST_F(WebPresenterTest, TheSetupsEndIsToldAtOnce) {
  struct Case {
    const char* name;
    int command;  // what the page presses
    bool restart_succeeds;
    std::vector<std::string> notice;
    int restarts;
  } cases[] = {
      {"OK",
       kIdOk,
       true,
       {"Settings saved to zlmdrv.ini.", "The driver was restarted", "\"notice_failed\":false"},
       1},
      {"OK, restart failed",
       kIdOk,
       false,
       {"Settings saved to zlmdrv.ini.", "Restarting the driver failed.", "\"notice_failed\":true"},
       1},
      {"Cancel", kIdCancel, true, {"Setup cancelled. Nothing is running unsaved."}, 0},
  };
  int restarts = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    served_.host.restart_succeeds = c.restart_succeeds;
    auto a = Page();
    a->SendText(R"({"type":"setup"})");
    const int handle = OpenDialog(*a);
    ASSERT_NE(handle, 0);
    a->SendText(R"({"type":"command","dialog":)" + std::to_string(handle) + R"(,"id":)" +
                std::to_string(c.command) + "}");
    const std::string status = a->NextTextWith("\"setup\":\"closed\"");
    for (const std::string& part : c.notice) EXPECT_THAT(status, HasSubstr(part));
    if (!c.restart_succeeds) {
      EXPECT_THAT(status, ::testing::Not(HasSubstr("was restarted")));
    }
    restarts += c.restarts;
    EXPECT_EQ(served_.host.restarts.load(), restarts);
  }
}

TEST_F(WebPresenterTest, EventsThatChangeTheStatusSendItAtOnce) {
  auto a = Page();
  auto b = Page();
  a->SendText(R"({"type":"sim_turn","axis":"elevation","direction":1})");
  EXPECT_THAT(b->NextTextWith("\"turning\":1"), HasSubstr("\"type\":\"status\""));
  a->SendText(R"({"type":"setup"})");
  EXPECT_THAT(b->NextTextWith("\"setup\":\"elsewhere\""), HasSubstr("\"type\":\"status\""));
  EXPECT_THAT(a->NextTextWith("\"setup\":\"mine\""), HasSubstr("\"type\":\"status\""));
}

// The sessions never wait on the driver: with the driver thread held in a
// long call, a page still connects, gets its status and its errors, and
// its press is answered once the driver has run it.
TEST_F(WebPresenterTest, PagesAreAnsweredWhileTheDriverThreadIsBusy) {
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  served_.Post([released] { released.wait(); });
  auto a = Page();
  EXPECT_THAT(a->NextTextWith("\"type\":\"status\""), HasSubstr("\"turning\":0"));
  a->SendText(R"({"type":"sim_turn","axis":"azimuth","direction":1})");
  a->SendText(R"({"type":"no such thing"})");
  EXPECT_THAT(a->NextTextWith("\"type\":\"error\""), HasSubstr("reason"));
  EXPECT_EQ(served_.host.turns.load(), 0);  // queued behind the driver's call
  release.set_value();
  EXPECT_THAT(a->NextTextWith("\"turning\":1"), HasSubstr("\"type\":\"status\""));
  EXPECT_EQ(served_.host.turns.load(), 1);
}

// Before anything that needs them, every socket gets the driver's numbers.
TEST_F(WebPresenterTest, TheConstantsComeFirstOnEverySocket) {
  for (int i = 0; i < 2; ++i) {
    auto a = Page();
    EXPECT_THAT(a->NextTextWith("\"type\""), HasSubstr("\"type\":\"constants\""));
    EXPECT_THAT(a->NextTextWith("\"type\""), HasSubstr("\"type\":\"status\""));
  }
}

TEST(WebPresenterTicker, ChangesReachPagesWithoutAnEvent) {
  Served served("", std::chrono::milliseconds(20));
  RawClient c(served.port);
  ASSERT_TRUE(c.Upgrade("/ws", served.Host(), "http://" + served.Host()));
  ASSERT_THAT(c.NextTextWith("\"type\":\"status\""), HasSubstr("\"turning\":0"));
  served.host.turning[0] = 1;  // the host changes by itself
  EXPECT_THAT(c.NextTextWith("\"turning\":1"), HasSubstr("\"type\":\"status\""));
}

}  // namespace
}  // namespace zazo::web
