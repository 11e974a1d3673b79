// DRV_CONFIGURE through DriverProc, down to the scripted user.
#include <string>
#include <vector>

#include "library/driver_proc.h"
#include "setup/setup_fixture.h"
#include "zazo/zazo.h"

namespace zazo::testing {
namespace {

// Goes in through the driver's entry point, so the handling of the message and the mapping of
// dialog results to DRVCNF codes are tested along with the dialog.
class ConfigureTest : public SetupTest {
 protected:
  std::uint32_t Configure(std::intptr_t lparam1) {
    // Narrowing to 32 bits lets a result of -1 compare equal to 0xFFFFFFFF, whatever the width of
    // the driver's result type.
    return static_cast<std::uint32_t>(DriverProc(d, 1, 1, DRV_CONFIGURE, lparam1, 0));
  }
};

TEST_F(ConfigureTest, ResultsOfTheSetupDialog) {
  struct Case {
    const char* name;
    std::vector<DialogAction> script;
    bool fail;
    std::uint32_t result;
  } cases[] = {
      {"OK", {Click(kIdOk)}, false, DRVCNF_RESTART},
      {"Cancel", {Click(kIdCancel)}, false, DRVCNF_CANCEL},
      {"Close", {Close()}, false, DRVCNF_CANCEL},
      {"cannot be shown", {}, true, 0xFFFFFFFFu},
  };
  LibraryInit(d, 1);
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case gets its own service, so Last(), libraries_loaded() and errors() speak for that
    // case alone.
    ScriptedDialogs fresh;
    d.platform.dialogs = &fresh;
    if (c.fail) {
      fresh.FailDialogCreate(kDialogSetup);
    } else {
      fresh.Script(kDialogSetup, c.script);
    }
    // The parent window is the low 16 bits of lparam1.
    EXPECT_EQ(Configure(0x7FFF0100), c.result);
    EXPECT_EQ(fresh.Last(kDialogSetup).owner, 0x0100);
    EXPECT_EQ(fresh.libraries_loaded(), 0);
    EXPECT_THAT(fresh.errors(), ::testing::IsEmpty());
  }
  // The per-case services are gone after the loop, so the platform must point back at the
  // fixture's service before d is used again.
  d.platform.dialogs = &dialogs;
}

TEST_F(ConfigureTest, MissingCustomControlsWarnThenFail) {
  LibraryInit(d, 1);
  dialogs.FailLibraryLoad(0);  // "file not found"
  EXPECT_EQ(Configure(0), 0xFFFFFFFFu);
  ASSERT_EQ(dialogs.message_boxes().size(), 1u);
  EXPECT_EQ(dialogs.message_boxes()[0].text, "Cannot Load Borland Custom Controls DLL.");
}

TEST_F(ConfigureTest, OkSavesAndTheNextLoadSeesIt) {
  store.Set("Radios", "NumberOfRadios", "2");
  store.Set("Radios", "Type1", "IC-821");
  store.Set("Radios", "Type2", "FT-736");
  LibraryInit(d, 1);
  // The nested dialogs run inside the one Configure call, so their scripts must be queued before
  // it.
  dialogs.Script(kDialogBands, {Click(3002), Click(3006), Click(kIdOk)});
  dialogs.Script(kDialogPortSetup, {Click(2015), Click(kIdOk)});
  // Entry 1 is the second in each list, so slot 1 gets Type2, which is FT-736, and Port B.
  dialogs.Script(kDialogSetup,
                 {Select(kSetupTypeList + 1, 1), Select(kSetupPortList + 1, 1),
                  Click(kSetupBands + 1), Click(kSetupPortSetup), Type(kSetupPortAddress, "300"),
                  Type(kSetupElevSkew, "-5"), Click(kIdOk)});
  EXPECT_EQ(Configure(0), static_cast<std::uint32_t>(DRVCNF_RESTART));

  // A new instance over the same file loads what the dialogs saved.
  Driver next(MakePlatform());
  LibraryInit(next, 1);
  // The address is typed as hex digits: "300" becomes 0x300, not decimal 300.
  EXPECT_EQ(next.board.port_base, 0x300);
  EXPECT_EQ(next.rotor.calibration.ElevSkew, -5);
  EXPECT_STREQ(next.radio.slots[1].name, "FT-736");
  EXPECT_EQ(next.radio.slots[1].port_index, 1);
  // The clicks on 3002 and 3006 set one bit in each byte of a mask that started at 0.
  EXPECT_EQ(next.radio.slots[1].bands, 0x0202);
  EXPECT_EQ(next.board.port_a.Baud, 9600);
  EXPECT_EQ(*store.Find("Port A", "Baud"), "9600");
  EXPECT_EQ(*store.Find("ZLM Setup", "Radio2Bands"), "0202");
}

}  // namespace
}  // namespace zazo::testing
