#include "setup/bands_dialog.h"

#include <cstring>
#include <string>
#include <vector>

#include "setup/setup_dialog.h"
#include "setup/setup_fixture.h"

namespace zazo::testing {
namespace {

class BandsDialogTest : public SetupTest {
 protected:
  std::vector<std::uint16_t> Ticked() const {
    std::vector<std::uint16_t> ids;
    for (std::uint16_t id = 3001; id <= 3008; ++id) {
      if (dialogs.Last(DIALOG_BANDS).Control(id).check != 0) ids.push_back(id);
    }
    return ids;
  }
};

TEST_F(BandsDialogTest, MasksAndClicks) {
  struct Case {
    const char* name;
    std::uint16_t mask;
    std::vector<std::uint16_t> ticked_at_open;
    std::vector<std::uint16_t> clicks;
    std::uint16_t end;
    std::vector<std::uint16_t> ticked_at_end;
    std::uint16_t stored;
  } cases[] = {
      {"0103, untick transmit 144", 0x0103, {3001, 3005, 3006}, {3001}, IDOK, {3005, 3006}, 0x0003},
      {"00F0 unchanged", 0x00F0, {}, {}, IDOK, {}, 0x00F0},
      {"00F0, tick receive 2400", 0x00F0, {}, {3008}, IDOK, {3008}, 0x00F8},
      {"every box",
       0x0000,
       {},
       {3001, 3002, 3003, 3004, 3005, 3006, 3007, 3008},
       IDOK,
       {3001, 3002, 3003, 3004, 3005, 3006, 3007, 3008},
       0x0F0F},
      {"twice is no change",
       0xF00F,
       {3005, 3006, 3007, 3008},
       {3002, 3002},
       IDOK,
       {3005, 3006, 3007, 3008},
       0xF00F},
      {"cancel", 0x0103, {3001, 3005, 3006}, {3001, 3004}, IDCANCEL, {3004, 3005, 3006}, 0x0103},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    d.setup.BandsDialogSlot = 1;
    d.radios[1].Bands = c.mask;
    std::vector<DialogAction> script;
    script.push_back(Check([&](const DialogRecord&) { EXPECT_EQ(Ticked(), c.ticked_at_open); }));
    for (std::uint16_t id : c.clicks) script.push_back(Click(id));
    script.push_back(Click(c.end));
    EXPECT_EQ(RunDirect(DIALOG_BANDS, BandsDlgProc, std::move(script)), c.end);
    EXPECT_EQ(Ticked(), c.ticked_at_end);
    EXPECT_EQ(d.radios[1].Bands, c.stored);
    EXPECT_EQ(d.radios[0].Bands, 0);  // other slots untouched
  }
}

TEST_F(BandsDialogTest, OnlyClickNotificationsToggle) {
  d.setup.BandsDialogSlot = 0;
  d.radios[0].Bands = 0x0001;
  RunDirect(DIALOG_BANDS, BandsDlgProc,
            {Command(3005, 1), Command(3001, 0x0300), Send(WM_COMMAND, 3009, 0), Click(IDOK)});
  EXPECT_EQ(d.radios[0].Bands, 0x0001);
}

TEST_F(BandsDialogTest, CaptionIsTheSlotsRadioName) {
  std::strcpy(d.radios[3].Name, "IC-821");
  d.setup.BandsDialogSlot = 3;
  RunDirect(DIALOG_BANDS, BandsDlgProc, {Click(IDCANCEL)});
  EXPECT_EQ(dialogs.Last(DIALOG_BANDS).caption, "IC-821");
  d.setup.BandsDialogSlot = 0;
  RunDirect(DIALOG_BANDS, BandsDlgProc, {Click(IDCANCEL)});
  EXPECT_EQ(dialogs.Last(DIALOG_BANDS).caption, "None");
}

// Reached from the setup dialog, the bands dialog edits the slot of the
// pressed button, and its OK is in force even if the setup dialog is then
// cancelled.
TEST_F(BandsDialogTest, FromTheSetupDialogOkOutlivesTheSetupCancel) {
  std::strcpy(d.radios[2].Name, "FT-736");
  d.radios[2].Bands = 0x0101;
  dialogs.Script(DIALOG_BANDS, {Click(3006), Click(IDOK)});
  dialogs.Script(DIALOG_SETUP, {Click(SETUP_BANDS + 2), Click(IDCANCEL)});
  EXPECT_EQ(OpenSetupDialog(d, kOwner), 0);
  EXPECT_EQ(dialogs.Last(DIALOG_BANDS).caption, "FT-736");
  EXPECT_EQ(d.radios[2].Bands, 0x0103);
  EXPECT_THAT(Writes(), ::testing::IsEmpty());
}

TEST_F(BandsDialogTest, AnOutOfRangeSlotEditsNoSlot) {
  d.setup.BandsDialogSlot = 4;
  for (RadioDefinition& r : d.radios) r.Bands = 0x0101;
  RunDirect(DIALOG_BANDS, BandsDlgProc, {Click(3001), Click(IDOK)});
  for (const RadioDefinition& r : d.radios) EXPECT_EQ(r.Bands, 0x0101);
}

TEST_F(BandsDialogTest, ProcedureResults) {
  RunDirect(DIALOG_BANDS, BandsDlgProc,
            {Send(WM_TIMER, 1, 0), Send(WM_COMMAND, 42, 0), Click(IDOK)});
  std::vector<std::int16_t> results;
  for (const ProcedureCall& c : dialogs.Last(DIALOG_BANDS).calls) results.push_back(c.result);
  EXPECT_EQ(results, (std::vector<std::int16_t>{1, 0, 1, 1}));
}

}  // namespace
}  // namespace zazo::testing
