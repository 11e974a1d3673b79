/*
 * Drives the setup dialog through OpenSetupDialog with scripted actions and checks its controls,
 * the driver's live state and the profile writes. Opening fills the type lists from the Radios
 * section and the other fields from the driver. List choices go into d.radio.slots at once,
 * whereas the address and the skews are taken over on OK, which then writes the settings out. OK
 * ends with 2, Cancel and Close with 0, and a dialog that cannot be shown with -1. RunSetup
 * returns only after the dialog has ended, so state must be prepared before it, and anything about
 * the open dialog is checked from within the script.
 */
#include "setup/setup_dialog.h"

#include <string>
#include <vector>

#include "setup/setup_fixture.h"

namespace zazo::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

class SetupDialogTest : public SetupTest {
 protected:
  // The script has to be queued before the call, since OpenSetupDialog plays the dialog to its
  // end.
  std::int16_t RunSetup(std::vector<DialogAction> actions) {
    dialogs.Script(kDialogSetup, std::move(actions));
    return OpenSetupDialog(d, kOwner);
  }
  // The record outlives the dialog, so final texts, selections and timers can still be read after
  // a run.
  const DialogRecord& Setup() const { return dialogs.Last(kDialogSetup); }
  void SetTypes(std::vector<std::string> types) {
    // The count is kept equal to the number of entries here; cases with a wrong or missing count
    // set the keys themselves.
    store.Set("Radios", "NumberOfRadios", std::to_string(types.size()));
    for (std::size_t i = 0; i < types.size(); ++i) {
      // Keys count from 1 and list entries from 0, so types[0] is stored as Type1 and shows up as
      // entry 0.
      store.Set("Radios", "Type" + std::to_string(i + 1), types[i]);
    }
  }
};

TEST_F(SetupDialogTest, TypeListsFollowTheRadiosSection) {
  // The count alone decides how many entries are read. With a count of 3 and no Type2, the second
  // entry reads "Error" and FT-736 stays third, so positions still match the key numbers. Without
  // a positive count the lists are empty, even though Type1 exists.
  struct Case {
    const char* name;
    std::vector<std::pair<std::string, std::string>> radios;  // key, value
    std::vector<std::string> entries;
  } cases[] = {
      {"missing key",
       {{"NumberOfRadios", "3"}, {"Type1", "IC-821"}, {"Type3", "FT-736"}},
       {"IC-821", "Error", "FT-736"}},
      {"no count", {{"Type1", "IC-821"}}, {}},
      {"zero", {{"NumberOfRadios", "0"}, {"Type1", "IC-821"}}, {}},
      {"negative", {{"NumberOfRadios", "-2"}, {"Type1", "IC-821"}}, {}},
      {"long entry cut to 39",
       {{"NumberOfRadios", "1"}, {"Type1", std::string(45, 'x')}},
       {std::string(39, 'x')}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Otherwise the count of 3 from the first case would still be present in the second, which
    // tests a missing count.
    ResetProfile();
    for (const auto& [key, value] : c.radios) store.Set("Radios", key, value);
    EXPECT_EQ(RunSetup({Close()}), 0);
    for (int slot = 0; slot < 4; ++slot) {
      EXPECT_THAT(Setup().Control(kSetupTypeList + slot).entries, ElementsAreArray(c.entries));
      // The slots are still named "None", which matches no entry, so no list shows a selection.
      EXPECT_EQ(Setup().Control(kSetupTypeList + slot).selection, -1);
      EXPECT_THAT(Setup().Control(kSetupPortList + slot).entries, ElementsAre("Port A", "Port B"));
    }
    EXPECT_THAT(Writes(), IsEmpty());
  }
}

TEST_F(SetupDialogTest, SlotNameSelectsByPrefixFromTheSecondEntry) {
  // An entry matches if it starts with the slot name, and entry 0 is tried last. For "AB" in
  // {"AB", "ABC"} the search meets "ABC" first and selects 1. For "IC-821" in {"IC-821H",
  // "FT-736"} entry 1 does not match, so the search wraps and selects 0.
  struct Case {
    std::vector<std::string> types;
    const char* name;
    int selection;
  } cases[] = {
      {{"AB", "ABC"}, "AB", 1},  // the search begins at the second entry
      {{"AB", "ABC"}, "ab", 1},  // case is ignored
      {{"ABC", "XY"}, "AB", 0},  // and wraps to the first
      {{"IC-821H", "FT-736"}, "IC-821", 0},
      {{"IC-821", "FT-736"}, "TS-790", -1},
      {{"IC-821", "FT-736"}, "None", -1},
      {{}, "IC-821", -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetTypes(c.types);
    std::strcpy(d.radio.slots[2].name, c.name);
    EXPECT_EQ(RunSetup({Close()}), 0);
    EXPECT_EQ(Setup().Control(kSetupTypeList + 2).selection, c.selection);
    EXPECT_STREQ(d.radio.slots[2].name, c.name);  // showing a selection changes no name
  }
}

TEST_F(SetupDialogTest, PortListShowsThePortIndex) {
  // The port list has two entries, so the indexes 0 and 1 select one and the others leave the list
  // without a selection.
  struct Case {
    std::int16_t index;
    int selection;
  } cases[] = {{0, 0}, {1, 1}, {2, -1}, {-1, -1}, {300, -1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.index);
    d.radio.slots[1].port_index = c.index;
    EXPECT_EQ(RunSetup({Close()}), 0);
    EXPECT_EQ(Setup().Control(kSetupPortList + 1).selection, c.selection);
    // Showing the dialog must not pull an index that is outside the list back into range.
    EXPECT_EQ(d.radio.slots[1].port_index, c.index);
  }
}

TEST_F(SetupDialogTest, OpensWithAddressSkewsAndBlankReadouts) {
  struct Case {
    // The address appears in upper-case hex with at least three digits: 0x3E is padded to "03E",
    // while 0xABCD keeps its four. The last case puts the skews at the two ends of the 16-bit
    // range.
    std::uint16_t base;
    std::int16_t azim_skew, elev_skew;
    const char* address;
  } cases[] = {{0x3E0, 0, 0, "3E0"}, {0x3E, -5, 12, "03E"}, {0xABCD, 32767, -32768, "ABCD"}};
  for (const Case& c : cases) {
    d.board.port_base = c.base;
    d.rotor.calibration.AzimSkew = c.azim_skew;
    d.rotor.calibration.ElevSkew = c.elev_skew;
    EXPECT_EQ(RunSetup({Check([&](const DialogRecord& r) {
                          EXPECT_EQ(r.Control(kSetupPortAddress).text, c.address);
                          EXPECT_EQ(r.Control(kSetupAzimSkew).text, std::to_string(c.azim_skew));
                          EXPECT_EQ(r.Control(kSetupElevSkew).text, std::to_string(c.elev_skew));
                          // Until the first tick the readouts hold the degree sign alone.
                          EXPECT_EQ(r.Control(kSetupAzimReadout).text, "\xB0");
                          EXPECT_EQ(r.Control(kSetupElevReadout).text, "\xB0");
                          // The display timer has id 1 and an interval of 1000 milliseconds, and
                          // it must already be running when the dialog has opened.
                          EXPECT_EQ(r.live_timers.at(1), 1000);
                        }),
                        Close()}),
              0);
  }
}

TEST_F(SetupDialogTest, TimerShowsTheRotorPositionInDegrees) {
  d.rotor.position = {123, -4};
  RunSetup({Tick(), Check([](const DialogRecord& r) {
              EXPECT_EQ(r.Control(kSetupAzimReadout).text, "123\xB0");
              EXPECT_EQ(r.Control(kSetupElevReadout).text, "-4\xB0");
            }),
            Check([this](const DialogRecord&) {
              // Moves the rotor between two ticks. The texts read after the run then show that
              // each tick fetches the position anew instead of keeping the one from opening.
              d.rotor.position = {359, 90};
            }),
            Tick(), Close()});
  EXPECT_EQ(Setup().Control(kSetupAzimReadout).text, "359\xB0");
  EXPECT_EQ(Setup().Control(kSetupElevReadout).text, "90\xB0");
}

TEST_F(SetupDialogTest, OkWritesEverythingInOrder) {
  SetTypes({"IC-821", "FT-736"});
  std::strcpy(d.radio.slots[2].name, "IC-821");
  // Slot 2 has a name, so its mask is saved, as the four hex digits 0101. Compare slot 3 below,
  // whose values are dropped for want of a name.
  d.radio.slots[2].bands = 0x0101;
  d.radio.slots[3].port_index = 1;  // an empty slot: saved with port 0, bands 0000
  d.radio.slots[3].bands = 0x0202;
  d.board.port_b.Baud = 9600;
  // Both selections are for slot 1, entry 1 being FT-736 in one list and Port B in the other. The
  // file counts radios from 1, so they are saved as Radio2 and Radio2Port.
  RunSetup({Select(kSetupTypeList + 1, 1), Select(kSetupPortList + 1, 1), Click(kIdOk)});
  using W = std::vector<std::string>;
  // The match fixes order and number alike: address and skews, then the two ports, then the radios
  // slot by slot. The address is saved with four digits, "03E0", where the dialog shows three.
  EXPECT_THAT(Writes(),
              ElementsAre(W{"ZLM Setup", "Port", "03E0"}, W{"ZLM Setup", "AzimSkew", "0"},
                          W{"ZLM Setup", "ElevSkew", "0"}, W{"Port A", "Baud", "4800"},
                          W{"Port A", "Parity", "1"}, W{"Port A", "DataBits", "8"},
                          W{"Port A", "StopCode", "3"}, W{"Port B", "Baud", "9600"},
                          W{"Port B", "Parity", "1"}, W{"Port B", "DataBits", "8"},
                          W{"Port B", "StopCode", "3"}, W{"ZLM Setup", "Radio1", "None"},
                          W{"ZLM Setup", "Radio1Port", "0"}, W{"ZLM Setup", "Radio1Bands", "0000"},
                          W{"ZLM Setup", "Radio2", "FT-736"}, W{"ZLM Setup", "Radio2Port", "1"},
                          W{"ZLM Setup", "Radio2Bands", "0000"}, W{"ZLM Setup", "Radio3", "IC-821"},
                          W{"ZLM Setup", "Radio3Port", "0"}, W{"ZLM Setup", "Radio3Bands", "0101"},
                          W{"ZLM Setup", "Radio4", "None"}, W{"ZLM Setup", "Radio4Port", "0"},
                          W{"ZLM Setup", "Radio4Bands", "0000"}));
  EXPECT_EQ(d.radio.slots[3].bands, 0);  // the empty slot agrees with the file
  EXPECT_EQ(d.radio.slots[3].port_index, 0);
  // The calibration is the calibration dialogs' to save.
  for (const W& w : Writes()) EXPECT_NE(w[1], "AzimDegLf");
}

TEST_F(SetupDialogTest, OkStoresAddressAndSkewsLive) {
  // The address is read as hex and keeps its low 16 bits: "12345" gives 0x2345, and the long text,
  // cut to 1234567890123456789, gives 0x6789. An empty address leaves the 0x3E0 already held, but
  // "0x300" gives 0. A skew needs a whole number within 16 bits, blanks around it aside, so "12a"
  // and "40000" give 0 and " 3 " gives 3.
  struct Case {
    const char* address;
    const char* azim_skew;
    const char* elev_skew;
    std::uint16_t base;
    std::int16_t azim, elev;
    const char* saved_port;
  } cases[] = {
      {"", "-5", "abc", 0x3E0, -5, 0, "03E0"},
      {"300", "0", "7", 0x300, 0, 7, "0300"},
      {"3e0", "12a", "-32768", 0x3E0, 0, -32768, "03E0"},
      {"12345", "40000", " 3 ", 0x2345, 0, 3, "2345"},
      {"0x300", "", "-", 0, 0, 0, "0000"},
      {"1234567890123456789ABC", "1", "2", 0x6789, 1, 2, "6789"},  // 19 characters read
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.address);
    // The cases share one driver, so each opens with the address and skews that the case before
    // stored.
    const std::int16_t result =
        RunSetup({Type(kSetupPortAddress, c.address), Type(kSetupAzimSkew, c.azim_skew),
                  Type(kSetupElevSkew, c.elev_skew), Click(kIdOk)});
    EXPECT_EQ(result, 2);
    EXPECT_EQ(d.board.port_base, c.base);
    EXPECT_EQ(d.rotor.calibration.AzimSkew, c.azim);
    EXPECT_EQ(d.rotor.calibration.ElevSkew, c.elev);
    const auto writes = Writes();
    // The three indexed comparisons below need these entries, so a shorter list ends the test
    // here.
    ASSERT_GE(writes.size(), 3u);
    EXPECT_EQ(writes[0], (std::vector<std::string>{"ZLM Setup", "Port", c.saved_port}));
    EXPECT_EQ(writes[1],
              (std::vector<std::string>{"ZLM Setup", "AzimSkew", std::to_string(c.azim)}));
    EXPECT_EQ(writes[2],
              (std::vector<std::string>{"ZLM Setup", "ElevSkew", std::to_string(c.elev)}));
    // Without this, writes[0] in the next case would still be the address saved by this one.
    profile.calls.clear();
    // OK stops the display timer before ending the dialog.
    EXPECT_THAT(Setup().timers_killed, ElementsAre(1));
    EXPECT_THAT(Setup().timers_at_end, IsEmpty());
  }
}

TEST_F(SetupDialogTest, CancelKeepsLiveChoicesButNotTheAddress) {
  SetTypes({"IC-821", "FT-736", "TS-790"});
  d.board.port_base = 0x3E0;
  // The list choices take effect as they are made and so outlast Cancel. The typed 300 and 9 stay
  // in the controls, because the fields are not read unless OK is pressed.
  RunSetup({Select(kSetupTypeList + 1, 2), Select(kSetupPortList + 1, 1),
            Type(kSetupPortAddress, "300"), Type(kSetupAzimSkew, "9"), Click(kIdCancel)});
  EXPECT_EQ(Setup().result, 0);
  EXPECT_STREQ(d.radio.slots[1].name, "TS-790");
  EXPECT_EQ(d.radio.slots[1].port_index, 1);
  EXPECT_EQ(d.board.port_base, 0x3E0);
  EXPECT_EQ(d.rotor.calibration.AzimSkew, 0);
  EXPECT_THAT(Writes(), IsEmpty());
  // Cancel leaves the timer to end with the window.
  EXPECT_THAT(Setup().timers_killed, IsEmpty());
}

TEST_F(SetupDialogTest, ChosenTypeNamesAreCutToTheSlotName) {
  // 35 characters fit within the 39 a list entry can hold but not within the slot name, which
  // keeps 29. The other long name has exactly 29 and must arrive whole.
  const std::string long_name(35, 'L');
  SetTypes({"IC-821", long_name, std::string(29, 'E')});
  RunSetup({Select(kSetupTypeList + 0, 1), Select(kSetupTypeList + 3, 2), Close()});
  EXPECT_EQ(std::string(d.radio.slots[0].name), long_name.substr(0, 29));
  EXPECT_EQ(std::string(d.radio.slots[3].name), std::string(29, 'E'));
  // The slots between are untouched, and nothing past the name field moved.
  EXPECT_STREQ(d.radio.slots[1].name, "None");
  EXPECT_EQ(d.radio.slots[0].format, kFreqFormatNone);
  EXPECT_EQ(d.radio.slots[0].port_index, 0);
}

TEST_F(SetupDialogTest, ListCommandsOtherThanSelectionChangeAreIgnored) {
  SetTypes({"IC-821", "FT-736"});
  d.radio.slots[0].port_index = 0;
  // Neither 3 nor 7 is the code for a changed selection, so the procedure must leave the slot as
  // it is.
  RunSetup({Command(kSetupTypeList, 3), Command(kSetupPortList, 7), Close()});
  EXPECT_STREQ(d.radio.slots[0].name, "None");
  EXPECT_EQ(d.radio.slots[0].port_index, 0);
}

TEST_F(SetupDialogTest, ButtonsOpenTheOtherDialogsOwnedByTheSetupDialog) {
  d.radio.slots[2].bands = 0x0101;
  dialogs.Script(kDialogBands, {Click(kIdCancel)});
  dialogs.Script(kDialogPortSetup, {Click(kIdCancel)});
  dialogs.Script(kDialogCalibration, {Click(kIdCancel)});
  // The distance from kSetupBands picks the slot, so this button opens the bands dialog for slot
  // 2. Each nested dialog runs to its end before the next click is played.
  RunSetup({Click(kSetupBands + 2), Click(kSetupPortSetup), Click(kSetupCalibrate), Close()});
  EXPECT_EQ(d.setup.bands_dialog_slot, 2);
  for (std::uint16_t id : {kDialogBands, kDialogPortSetup, kDialogCalibration}) {
    // The owner is the setup dialog's own window, not the kOwner that was passed to
    // OpenSetupDialog.
    EXPECT_EQ(dialogs.Last(id).owner, Setup().handle) << id;
    EXPECT_EQ(dialogs.Last(id).result, 2) << id;
  }
  EXPECT_EQ(Setup().result, 0);
}

TEST_F(SetupDialogTest, ProcedureResults) {
  RunSetup({Send(kWmCommand, 4711, 0), Send(0x0200, 0, 0), Tick(), Close()});
  std::vector<std::pair<std::uint16_t, std::int16_t>> results;
  for (const ProcedureCall& c : Setup().calls) results.emplace_back(c.message, c.result);
  // An unknown command counts as handled and an unknown message does not. The timer gives 1 here,
  // unlike in the port setup dialog, and Close arrives as a kWmCommand.
  EXPECT_THAT(results, ElementsAre(std::pair<std::uint16_t, std::int16_t>{kWmInitDialog, 1},
                                   std::pair<std::uint16_t, std::int16_t>{kWmCommand, 1},
                                   std::pair<std::uint16_t, std::int16_t>{0x0200, 0},
                                   std::pair<std::uint16_t, std::int16_t>{kWmTimer, 1},
                                   std::pair<std::uint16_t, std::int16_t>{kWmCommand, 1}));
}

TEST_F(SetupDialogTest, LibraryIsHeldWhileTheDialogRuns) {
  RunSetup({Check([this](const DialogRecord&) {
              // Checked from within the script, since the library has been released again by the
              // time RunSetup returns.
              EXPECT_EQ(dialogs.libraries_loaded(), 1);
              EXPECT_NE(d.setup.custom_controls, 0);
            }),
            Close()});
  EXPECT_THAT(dialogs.library_loads(), ElementsAre("bwcc.dll"));
  EXPECT_EQ(dialogs.library_frees(), 1);
  EXPECT_EQ(dialogs.libraries_loaded(), 0);
  // The stored handle goes back to 0 with the release, so d keeps no handle to a library it no
  // longer holds.
  EXPECT_EQ(d.setup.custom_controls, 0);
  EXPECT_THAT(dialogs.message_boxes(), IsEmpty());
}

TEST_F(SetupDialogTest, MissingLibraryWarnsAndTheDialogFails) {
  // By the convention of 16-bit Windows, a LoadLibrary result below 32 is an error code and not a
  // handle, so 2 must be taken as a failure.
  dialogs.FailLibraryLoad(2);
  EXPECT_EQ(OpenSetupDialog(d, kOwner), -1);
  ASSERT_EQ(dialogs.message_boxes().size(), 1u);
  const MessageBoxRecord& box = dialogs.message_boxes()[0];
  EXPECT_EQ(box.text, "Cannot Load Borland Custom Controls DLL.");
  // The warning has no owner window, although the dialog was given kOwner.
  EXPECT_EQ(box.owner, 0);
  EXPECT_TRUE(box.default_caption);
  EXPECT_EQ(box.style, 0x30);
  EXPECT_EQ(dialogs.Openings(kDialogSetup), 1);  // attempted all the same
  EXPECT_EQ(dialogs.library_frees(), 0);         // never loaded, never freed
}

TEST_F(SetupDialogTest, NoDialogServiceMeansNoDialog) {
  Platform p = MakePlatform();
  p.dialogs = nullptr;
  // A driver of its own is needed, because the fixture's d was built with a dialog service.
  Driver bare(p);
  EXPECT_EQ(OpenSetupDialog(bare, kOwner), -1);
  // Called directly, the procedure must likewise decline the message with 0 instead of using the
  // absent service.
  EXPECT_EQ(ConfigDlgProc(bare, 1, kWmInitDialog, 0, 0), 0);
}

}  // namespace
}  // namespace zazo::testing
