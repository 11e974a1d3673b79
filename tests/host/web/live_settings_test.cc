#include "host/web/live_settings.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "driver/driver.h"
#include "host/web/served_page.h"
#include "settings/settings.h"
#include "setup/dialog_templates.h"
#include "setup/setup_dialog.h"
#include "support/memory_profile_store.h"
#include "support/recording_ports.h"
#include "support/virtual_clock.h"
#include "zazo/zazo.h"

namespace zazo::web {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using testing::RawClient;
using testing::Served;
using zazo::testing::MemoryProfileStore;
using zazo::testing::RecordingPorts;
using zazo::testing::VirtualClock;

using Json = nlohmann::json;

// The driver's own dialogs over the page's dialog service, its settings in
// a profile the page's host reads back: what the page calls running and
// saved must be what the driver holds and what the file holds.
class LiveSettingsTest : public ::testing::Test {
 protected:
  LiveSettingsTest() {
    store.Set(kMainSection, "AzimDegRt", "0");
    store.Set(kMainSection, "AzimDegLf", "1");
    store.Set(kPortASection, "Baud", "4800");
    Platform p;
    p.ports = &ports;
    p.gate = &clock;
    p.timers = &clock;
    p.profile = &store;
    p.dialogs = &served_.dialogs();
    driver = std::make_unique<Driver>(p);
    LoadCalibration(*driver);
    LoadSerialSettings(*driver, 'A', driver->board.port_a);
    LoadSerialSettings(*driver, 'B', driver->board.port_b);
    LoadRadioSlots(*driver);
    served_.host.read_saved = [this] { return ReadSavedSettings(store); };
    served_.host.configure = [this] { return OpenSetupDialog(*driver, 0); };
    served_.OnLoop([this] { served_.actions().DriverLoaded(); });
    EXPECT_TRUE(page.Upgrade("/ws", served_.Host(), "http://" + served_.Host()));
  }

  // The innermost frame of the next dialogs message for which `accept`
  // holds; null when none came.
  template <typename F>
  Json Frame(F accept) {
    for (;;) {
      const std::string text = page.NextTextWith("\"type\":\"dialogs\"");
      if (text.empty()) return nullptr;
      const Json j = Json::parse(text);
      if (!j["frames"].empty() && accept(j["frames"].back())) return j["frames"].back();
    }
  }
  int Open(int template_id) {
    const Json found = Frame([&](const Json& f) { return f["template"] == template_id; });
    return found.is_null() ? 0 : found["handle"].get<int>();
  }
  static std::string Text(const Json& frame, int id) {
    for (const auto& c : frame["controls"]) {
      if (c["id"] == id) return c["text"];
    }
    return "";
  }
  // Waits until the wizard shows `count` as its raw azimuth or elevation
  // while it shows `step_text`.
  bool ReadoutShows(int id, int count, const char* step_text) {
    return !Frame([&](const Json& f) {
              return f["template"] == kDialogCalibration && Text(f, id) == std::to_string(count) &&
                     Text(f, kCalibText).find(step_text) != std::string::npos;
            }).is_null();
  }
  void Command(int dialog, int id) {
    page.SendText(R"({"type":"command","dialog":)" + std::to_string(dialog) + R"(,"id":)" +
                  std::to_string(id) + "}");
  }
  void Type(int dialog, int id, const std::string& text) {
    page.SendText(R"({"type":"text","dialog":)" + std::to_string(dialog) + R"(,"id":)" +
                  std::to_string(id) + R"(,"text":")" + text + "\"}");
  }
  static const Json* Unsaved(const Json& status, const std::string& setting) {
    for (const auto& u : status["unsaved"]) {
      if (u["setting"] == setting) return &u;
    }
    return nullptr;
  }

  RecordingPorts ports;
  VirtualClock clock;
  MemoryProfileStore store;
  Served served_;
  std::unique_ptr<Driver> driver;
  RawClient page{served_.port};
};

TEST_F(LiveSettingsTest, ACancelledSetupSaysWhatWasSavedAndWhatRunsUnsaved) {
  page.SendText(R"({"type":"setup"})");
  const int setup = Open(kDialogSetup);
  ASSERT_NE(setup, 0);
  // Port Setup: 9600 for Port A and OK, which saves both ports at once.
  Command(setup, kSetupPortSetup);
  const int ports1 = Open(kDialogPortSetup);
  ASSERT_NE(ports1, 0);
  Command(ports1, kPortBaudFirst + 4);
  Command(ports1, kIdOk);
  ASSERT_NE(Open(kDialogSetup), 0);
  // Again: odd parity for Port B, then Cancel, which keeps it running.
  Command(setup, kSetupPortSetup);
  const int ports2 = Open(kDialogPortSetup);
  ASSERT_NE(ports2, 0);
  Command(ports2, kPortParityFirst + 1 + kPortBOffset);
  Command(ports2, kIdCancel);
  ASSERT_NE(Open(kDialogSetup), 0);
  // The wizard: Right, the right end at 90 read as 200, the full turn read
  // as 10, then Cancel: four points run unsaved.
  Command(setup, kSetupCalibrate);
  const int wizard = Open(kDialogCalibration);
  ASSERT_NE(wizard, 0);
  Command(wizard, kCalibSecondButton);
  Type(wizard, kCalibEntry, "90");
  driver->rotor.raw_position.azimuth = 200;
  ASSERT_TRUE(ReadoutShows(kCalibAzimReadout, 200, "RIGHT to the last mark"));
  Command(wizard, kIdOk);
  // The rotor turns only once the wizard has taken the end (a rotor that
  // moves while the step runs is read at that moment, which the readout
  // may not have shown yet).
  ASSERT_FALSE(Frame([](const Json& f) {
                 return Text(f, kCalibText).find("EXACTLY 360 degrees") != std::string::npos;
               }).is_null());
  driver->rotor.raw_position.azimuth = 10;
  ASSERT_TRUE(ReadoutShows(kCalibAzimReadout, 10, "EXACTLY 360 degrees"));
  Command(wizard, kIdOk);
  Command(wizard, kIdCancel);
  ASSERT_NE(Open(kDialogSetup), 0);
  Command(setup, kIdCancel);

  const std::string text = page.NextTextWith("Setup cancelled.");
  ASSERT_EQ(served_.host.configured.load(), DRVCNF_CANCEL);
  const Json status = Json::parse(text);
  const std::string notice = status["notice"];
  EXPECT_THAT(notice, HasSubstr("Already saved to zlmdrv.ini by Tuner Port Setup's OK"));
  EXPECT_THAT(notice, Not(HasSubstr("calibration wizard's last step")));
  EXPECT_THAT(notice, HasSubstr("Running but not saved"));
  EXPECT_FALSE(status["notice_failed"].get<bool>());

  // The file has what Port Setup's OK saved, and the old calibration.
  char baud[8];
  store.GetString(kPortASection, "Baud", "", baud, sizeof baud, kSettingsFile);
  EXPECT_STREQ(baud, "9600");
  EXPECT_EQ(Unsaved(status, "Port A line"), nullptr);

  // The running driver holds every value the page calls running.
  ASSERT_NE(Unsaved(status, "Port B line"), nullptr);
  EXPECT_EQ((*Unsaved(status, "Port B line"))["running"],
            DescribeLine({driver->board.port_b.Baud, driver->board.port_b.Parity,
                          driver->board.port_b.DataBits, driver->board.port_b.StopCode}));
  EXPECT_EQ((*Unsaved(status, "Port B line"))["saved"],
            "4800 baud, no parity, 8 data bits, 2 stop bits");
  const Calibration& cal = driver->rotor.calibration;
  struct Point {
    const char* setting;
    std::string running;
    std::string saved;
  } points[] = {
      {"Azimuth right end, degrees", std::to_string(cal.AzimDegRt) + "°", "0°"},
      {"Azimuth left end, degrees", std::to_string(cal.AzimDegLf) + "°", "1°"},
      {"Azimuth right end, reading",
       "the rotor's reading then (the wizard showed " + std::to_string(cal.AzimDecRt) + ")", "255"},
      {"Azimuth left end, reading",
       "the rotor's reading then (the wizard showed " + std::to_string(cal.AzimDecLf) + ")", "0"},
  };
  EXPECT_EQ(cal.AzimDegRt, 90);
  EXPECT_EQ(cal.AzimDegLf, 91);
  for (const Point& p : points) {
    SCOPED_TRACE(p.setting);
    const Json* u = Unsaved(status, p.setting);
    ASSERT_NE(u, nullptr);
    EXPECT_EQ((*u)["area"], "calibration");
    EXPECT_EQ((*u)["running"], p.running);
    EXPECT_EQ((*u)["saved"], p.saved);
    EXPECT_THAT(notice, HasSubstr(p.setting));
  }
  // The elevation was never reached.
  EXPECT_EQ(Unsaved(status, "Elevation up end, degrees"), nullptr);
}

TEST_F(LiveSettingsTest, AWizardRunToItsEndLeavesNothingUnsaved) {
  page.SendText(R"({"type":"setup"})");
  const int setup = Open(kDialogSetup);
  ASSERT_NE(setup, 0);
  Command(setup, kSetupCalibrate);
  const int wizard = Open(kDialogCalibration);
  ASSERT_NE(wizard, 0);
  Command(wizard, kCalibFirstButton);  // Left
  Type(wizard, kCalibEntry, "270");
  Command(wizard, kIdOk);
  Command(wizard, kIdOk);               // full turn
  Command(wizard, kCalibSecondButton);  // Up
  Type(wizard, kCalibEntry, "88");
  Command(wizard, kIdOk);
  Type(wizard, kCalibEntry, "-2");
  Command(wizard, kIdOk);  // the last step saves
  ASSERT_NE(Open(kDialogSetup), 0);
  Command(setup, kIdCancel);

  const Json status = Json::parse(page.NextTextWith("Setup cancelled."));
  const std::string notice = status["notice"];
  EXPECT_THAT(notice,
              HasSubstr("Already saved to zlmdrv.ini by the calibration wizard's last step"));
  EXPECT_THAT(notice, HasSubstr("Nothing is running unsaved."));
  EXPECT_TRUE(status["unsaved"].empty()) << status["unsaved"].dump();
  EXPECT_EQ(driver->rotor.calibration.ElevDegDn, -2);
  EXPECT_EQ(ReadDecimalSetting(store, kMainSection, "ElevDegDn", 0), -2);
  EXPECT_EQ(ReadDecimalSetting(store, kMainSection, "AzimDegRt", 0), 269);
}

TEST(LiveSettings, UnsavedChoicesNameEachDifference) {
  SettingsView saved;
  saved.port_base = 0x3E0;
  saved.serial[0] = {4800, 1, 8, 3};
  saved.serial[1] = {4800, 1, 8, 3};
  LiveSettings live;
  live.Load(saved);
  LiveSlots::Slots slots_saved{{{"None", 0, 0}, {"None", 0, 0}, {"None", 0, 0}, {"None", 0, 0}}};
  EXPECT_TRUE(UnsavedChoices(live.view(), slots_saved, saved, slots_saved).empty());

  LiveSettings::View running = live.view();
  running.settings.port_base = 0x300;
  running.settings.serial[1] = {19200, 4, 8, 0};  // values no button stands for
  LiveSlots::Slots slots_running = slots_saved;
  slots_running[1] = {"IC-821H", 1, 0x0102};
  const auto choices = UnsavedChoices(running, slots_running, saved, slots_saved);
  struct Want {
    const char* setting;
    const char* running;
    const char* saved;
  } want[] = {
      {"I/O Port Address", "300", "3E0"},
      {"Port B line", "19200 baud, parity code 4, 8 data bits, stop code 0",
       "4800 baud, no parity, 8 data bits, 2 stop bits"},
      {"Radio 2", "IC-821H", "None"},
      {"Radio 2 port", "Port B", "Port A"},
      {"Radio 2 transmit bands", "144 MHz", "none"},
      {"Radio 2 receive bands", "430 MHz", "none"},
  };
  ASSERT_EQ(choices.size(), std::size(want));
  for (std::size_t i = 0; i < choices.size(); ++i) {
    SCOPED_TRACE(want[i].setting);
    EXPECT_EQ(choices[i].setting, want[i].setting);
    EXPECT_EQ(choices[i].running, want[i].running);
    EXPECT_EQ(choices[i].saved, want[i].saved);
  }
}

}  // namespace
}  // namespace zazo::web
