/*
 * Drives the driver's setup dialogs from a raw WebSocket client and compares the slots the page
 * reports as running with those in the driver. The dialogs run on the driver thread, while the
 * test sends commands and waits for the snapshot that shows the expected dialog before it goes on.
 * That wait supplies the handle the next command needs. The last test feeds slots straight into
 * LiveSlots, with no server or driver.
 */
#include "host/web/live_slots.h"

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

using testing::RawClient;
using testing::Served;
using zazo::testing::MemoryProfileStore;
using zazo::testing::RecordingPorts;
using zazo::testing::VirtualClock;

// The driver's own setup dialogs over the page's dialog service: what the
// page reports as the running slots must be what the driver holds.
class LiveSlotsTest : public ::testing::Test {
 protected:
  // The store is filled before the Driver is built and its slots are loaded. The server in served_
  // is already running here, but its configure callback is needed only once a page asks for setup,
  // so it can be set last.
  LiveSlotsTest() {
    store.Set("Radios", "NumberOfRadios", "3");
    store.Set("Radios", "Type1", "FT-736R");
    store.Set("Radios", "Type2", "Yaesu FT-847 with a name far too long for a slot");
    store.Set("Radios", "Type3", "TS-790");
    store.Set(kMainSection, "Radio1", "FT-736R");
    store.Set(kMainSection, "Radio1Port", "1");
    store.Set(kMainSection, "Radio1Bands", "F101");  // bits without a box pass through
    Platform p;
    p.ports = &ports;
    p.gate = &clock;
    p.timers = &clock;
    p.profile = &store;
    p.dialogs = &served_.dialogs();
    driver = std::make_unique<Driver>(p);
    LoadRadioSlots(*driver);
    // The result of OpenSetupDialog is what the host keeps in configured, which the test reads
    // after the dialog has closed.
    served_.host.configure = [this] { return OpenSetupDialog(*driver, 0); };
  }

  // Waits for a snapshot with `frames` frames, the innermost of `template_id`.
  static int Innermost(RawClient& c, std::size_t frames, int template_id) {
    // Snapshots of another depth or template are skipped, so intermediate states do no harm. The
    // result is 0 when the connection ends or nothing arrives for 5 s; callers assert against 0
    // before using the handle.
    for (;;) {
      const std::string text = c.NextTextWith("\"type\":\"dialogs\"");
      if (text.empty()) return 0;
      const auto j = nlohmann::json::parse(text);
      if (j["frames"].size() == frames && j["frames"].back()["template"] == template_id) {
        return j["frames"].back()["handle"];
      }
    }
  }
  // Leaves out the ctrl field. Command(300, 1040) gives {"type":"command","dialog":300,"id":1040}.
  static std::string Command(int dialog, int id) {
    return R"({"type":"command","dialog":)" + std::to_string(dialog) + R"(,"id":)" +
           std::to_string(id) + "}";
  }
  static std::string Select(int dialog, int id, int index) {
    return R"({"type":"select","dialog":)" + std::to_string(dialog) + R"(,"id":)" +
           std::to_string(id) + R"(,"index":)" + std::to_string(index) + "}";
  }

  // Members are destroyed in reverse order, so the driver goes before the ports, clock, store and
  // dialog service it was given pointers to. Keep it declared last.
  RecordingPorts ports;
  VirtualClock clock;
  MemoryProfileStore store;
  Served served_;
  std::unique_ptr<Driver> driver;
};

TEST_F(LiveSlotsTest, RunningSlotsFollowTheDriverThroughACancel) {
  // The presenter started before the driver was loaded: tell it, as zazod
  // does after each load, with the file's slots.
  served_.host.saved_slots = {{{"FT-736R", 1, 0xF101}, {"None", 0, 0}, {"None", 0, 0}}};
  // The initializer above names three of the four slots; this sets the fourth.
  served_.host.saved_slots[3] = {"None", 0, 0};
  // OnLoop returns only after the call has finished on the driver thread, so the slots are loaded
  // before the page connects.
  served_.OnLoop([this] { served_.actions().DriverLoaded(); });
  RawClient page(served_.port);
  ASSERT_TRUE(page.Upgrade("/ws", served_.Host(), "http://" + served_.Host()));

  page.SendText(R"({"type":"setup"})");
  const int setup = Innermost(page, 1, kDialogSetup);
  ASSERT_NE(setup, 0);
  page.SendText(Select(setup, kSetupTypeList + 2, 1));  // slot 3: the long name
  page.SendText(Select(setup, kSetupPortList + 2, 1));  // Port B
  page.SendText(Command(setup, kSetupBands + 2));
  const int bands3 = Innermost(page, 2, kDialogBands);
  ASSERT_NE(bands3, 0);
  page.SendText(Command(bands3, kBandsFirstBox + 1));  // transmit 430
  page.SendText(Command(bands3, kBandsFirstBox + 4));  // receive 144
  page.SendText(Command(bands3, kIdOk));
  ASSERT_NE(Innermost(page, 1, kDialogSetup), 0);
  // A click toggles the box. Had the cancelled clear been kept, the second click would set the bit
  // again and slot 1 would end as 0xF101 instead of 0xF001.
  page.SendText(Command(setup, kSetupBands));  // slot 1: clear transmit 144, then Cancel
  const int bands1 = Innermost(page, 2, kDialogBands);
  ASSERT_NE(bands1, 0);
  page.SendText(Command(bands1, kBandsFirstBox));
  page.SendText(Command(bands1, kIdCancel));
  ASSERT_NE(Innermost(page, 1, kDialogSetup), 0);
  page.SendText(Command(setup, kSetupBands));  // slot 1 again: clear it, OK
  const int bands1b = Innermost(page, 2, kDialogBands);
  ASSERT_NE(bands1b, 0);
  page.SendText(Command(bands1b, kBandsFirstBox));
  page.SendText(Command(bands1b, kIdOk));
  ASSERT_NE(Innermost(page, 1, kDialogSetup), 0);
  // Cancel does not undo the edits already accepted in the driver's slots, and the page has to
  // report them as they are.
  page.SendText(Command(setup, kIdCancel));

  // This status depends on the result of Configure, so by the time it arrives the dialog has
  // returned and the driver's slots have settled.
  const auto status = nlohmann::json::parse(page.NextTextWith("Setup cancelled."));
  ASSERT_EQ(served_.host.configured.load(), DRVCNF_CANCEL);
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    const auto& running = status["running"][i];
    EXPECT_EQ(running["name"], driver->radio.slots[i].name);
    EXPECT_EQ(running["port"], driver->radio.slots[i].port_index);
    EXPECT_EQ(running["bands"], driver->radio.slots[i].bands);
  }
  // And they did change: the cut name, Port B, the boxes' bands.
  EXPECT_EQ(status["running"][2]["name"], std::string("Yaesu FT-847 with a name far "));
  // Transmit 430 adds 0x0200 and receive 144 adds 0x0001. In slot 1, clearing transmit 144 removes
  // 0x0100 from 0xF101 and leaves the high bits 0xF000 alone.
  EXPECT_EQ(status["running"][2]["bands"], 0x0201);
  EXPECT_EQ(status["running"][0]["bands"], 0xF001);
}

// Names are cut to 29 characters, the same length as the cut name in the dialog test. A slot named
// None loses its port and bands even if the input gives them.
TEST(LiveSlots, LoadedSlotsTakeTheDriversLoadRules) {
  LiveSlots live;
  live.Load({{{std::string(40, 'x'), 1, 0x0101}, {"None", 1, 0x0101}, {"IC-821H", 1, 0x0202}}});
  EXPECT_EQ(live.slots()[0].name, std::string(29, 'x'));
  EXPECT_EQ(live.slots()[0].port, 1);
  EXPECT_EQ(live.slots()[1].port, 0);
  EXPECT_EQ(live.slots()[1].bands, 0);
  EXPECT_EQ(live.slots()[2].bands, 0x0202);
}

}  // namespace
}  // namespace zazo::web
