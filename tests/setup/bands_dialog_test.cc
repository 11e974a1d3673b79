/*
 * Drives BandsDlgProc with scripted clicks and checks how eight check boxes map to the bands mask
 * of one radio slot. The slot index goes into d.setup.bands_dialog_slot before the dialog runs,
 * except where a button of the setup dialog selects it. The boxes act as a working copy: OK writes
 * them into the slot, Cancel leaves the slot as it was. The record of the last opening stays
 * readable after the dialog closes, so the tests compare boxes and slot afterwards.
 */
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
  // Reads the most recent opening of the dialog, so it serves both inside a running script and
  // after the run has ended.
  std::vector<std::uint16_t> Ticked() const {
    std::vector<std::uint16_t> ids;
    for (std::uint16_t id = 3001; id <= 3008; ++id) {
      if (dialogs.Last(kDialogBands).Control(id).check != 0) ids.push_back(id);
    }
    return ids;
  }
};

TEST_F(BandsDialogTest, MasksAndClicks) {
  struct Case {
    const char* name;
    // Boxes 3001 to 3004 stand for bits 8 to 11 and boxes 3005 to 3008 for bits 0 to 3. So 0x0103
    // ticks 3001 (0x0100), 3005 (0x0001) and 3006 (0x0002). The other bits have no box and must
    // survive an OK: 0x00F0 with 3008 ticked becomes 0x00F8.
    std::uint16_t mask;
    std::vector<std::uint16_t> ticked_at_open;
    std::vector<std::uint16_t> clicks;
    std::uint16_t end;
    // Differs from the stored mask in the cancel case, where the boxes have changed but the slot
    // has not.
    std::vector<std::uint16_t> ticked_at_end;
    std::uint16_t stored;
  } cases[] = {
      {"0103, untick transmit 144",
       0x0103,
       {3001, 3005, 3006},
       {3001},
       kIdOk,
       {3005, 3006},
       0x0003},
      {"00F0 unchanged", 0x00F0, {}, {}, kIdOk, {}, 0x00F0},
      {"00F0, tick receive 2400", 0x00F0, {}, {3008}, kIdOk, {3008}, 0x00F8},
      {"every box",
       0x0000,
       {},
       {3001, 3002, 3003, 3004, 3005, 3006, 3007, 3008},
       kIdOk,
       {3001, 3002, 3003, 3004, 3005, 3006, 3007, 3008},
       0x0F0F},
      {"twice is no change",
       0xF00F,
       {3005, 3006, 3007, 3008},
       {3002, 3002},
       kIdOk,
       {3005, 3006, 3007, 3008},
       0xF00F},
      {"cancel", 0x0103, {3001, 3005, 3006}, {3001, 3004}, kIdCancel, {3004, 3005, 3006}, 0x0103},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    d.setup.bands_dialog_slot = 1;
    d.radio.slots[1].bands = c.mask;
    std::vector<DialogAction> script;
    script.push_back(Check([&](const DialogRecord&) { EXPECT_EQ(Ticked(), c.ticked_at_open); }));
    for (std::uint16_t id : c.clicks) script.push_back(Click(id));
    script.push_back(Click(c.end));
    EXPECT_EQ(RunDirect(kDialogBands, BandsDlgProc, std::move(script)), c.end);
    EXPECT_EQ(Ticked(), c.ticked_at_end);
    EXPECT_EQ(d.radio.slots[1].bands, c.stored);
    EXPECT_EQ(d.radio.slots[0].bands, 0);  // other slots untouched
  }
}

TEST_F(BandsDialogTest, OnlyClickNotificationsToggle) {
  d.setup.bands_dialog_slot = 0;
  d.radio.slots[0].bands = 0x0001;
  // Box ids with a nonzero notification code, and an id just past the last box, must leave the
  // boxes alone. A toggle of 3005 would store 0x0000 and one of 3001 would store 0x0101.
  RunDirect(kDialogBands, BandsDlgProc,
            {Command(3005, 1), Command(3001, 0x0300), Send(kWmCommand, 3009, 0), Click(kIdOk)});
  EXPECT_EQ(d.radio.slots[0].bands, 0x0001);
}

TEST_F(BandsDialogTest, CaptionIsTheSlotsRadioName) {
  std::strcpy(d.radio.slots[3].name, "IC-821");
  d.setup.bands_dialog_slot = 3;
  RunDirect(kDialogBands, BandsDlgProc, {Click(kIdCancel)});
  EXPECT_EQ(dialogs.Last(kDialogBands).caption, "IC-821");
  // The test gives slot 0 no name, and the caption then reads "None".
  d.setup.bands_dialog_slot = 0;
  RunDirect(kDialogBands, BandsDlgProc, {Click(kIdCancel)});
  EXPECT_EQ(dialogs.Last(kDialogBands).caption, "None");
}

// Reached from the setup dialog, the bands dialog edits the slot of the
// pressed button, and its OK is in force even if the setup dialog is then
// cancelled.
TEST_F(BandsDialogTest, FromTheSetupDialogOkOutlivesTheSetupCancel) {
  std::strcpy(d.radio.slots[2].name, "FT-736");
  d.radio.slots[2].bands = 0x0101;
  dialogs.Script(kDialogBands, {Click(3006), Click(kIdOk)});
  dialogs.Script(kDialogSetup, {Click(kSetupBands + 2), Click(kIdCancel)});
  EXPECT_EQ(OpenSetupDialog(d, kOwner), 0);
  EXPECT_EQ(dialogs.Last(kDialogBands).caption, "FT-736");
  EXPECT_EQ(d.radio.slots[2].bands, 0x0103);
  EXPECT_THAT(Writes(), ::testing::IsEmpty());
}

TEST_F(BandsDialogTest, AnOutOfRangeSlotEditsNoSlot) {
  d.setup.bands_dialog_slot = 4;
  for (RadioDefinition& r : d.radio.slots) r.bands = 0x0101;
  // If the click reached a slot, unticking 3001 would turn its 0x0101 into 0x0001.
  RunDirect(kDialogBands, BandsDlgProc, {Click(3001), Click(kIdOk)});
  for (const RadioDefinition& r : d.radio.slots) EXPECT_EQ(r.bands, 0x0101);
}

TEST_F(BandsDialogTest, ProcedureResults) {
  RunDirect(kDialogBands, BandsDlgProc,
            {Send(kWmTimer, 1, 0), Send(kWmCommand, 42, 0), Click(kIdOk)});
  std::vector<std::int16_t> results;
  for (const ProcedureCall& c : dialogs.Last(kDialogBands).calls) results.push_back(c.result);
  // The first result belongs to the call made before the script starts. The timer message is not
  // handled and gives 0, while a command gives 1 even for the unknown id 42.
  EXPECT_EQ(results, (std::vector<std::int16_t>{1, 0, 1, 1}));
}

}  // namespace
}  // namespace zazo::testing
