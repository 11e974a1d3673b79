/*
 * Runs the port setup dialog on scripted input and compares the marked radio buttons, the two port
 * records in d.board and the writes to the profile. A button press changes d.board at once; OK
 * then writes both ports and ends with 1, while Cancel ends with 2, writes nothing and undoes
 * nothing. The ids of port B are those of port A shifted by kPortBOffset, so helpers and cases are
 * written for port A and moved by an offset. Marks are read from the record of the last dialog, so
 * a run must have started before they are asked for.
 */
#include "setup/port_setup_dialog.h"

#include <algorithm>
#include <string>
#include <vector>

#include "setup/setup_dialog.h"
#include "setup/setup_fixture.h"

namespace zazo::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

class PortSetupTest : public SetupTest {
 protected:
  // Opens this dialog on its own, without the setup dialog around it, and returns the value it
  // ended with.
  std::int16_t Run(std::vector<DialogAction> actions) {
    return RunDirect(kDialogPortSetup, PortSetupDlgProc, std::move(actions));
  }
  const DialogRecord& Dialog() const { return dialogs.Last(kDialogPortSetup); }

  // The ids whose buttons are marked, of one group.
  std::vector<std::uint16_t> Marked(std::uint16_t first, int count) const {
    std::vector<std::uint16_t> ids;
    for (int i = 0; i < count; ++i) {
      const std::uint16_t id = static_cast<std::uint16_t>(first + i);
      // An empty result means that the group shows no button. Two marks in one group would both be
      // listed, so a mark that was not cleared makes the comparison fail.
      if (Dialog().Control(id).check != 0) ids.push_back(id);
    }
    return ids;
  }
  // Baud, stop, parity and data bits marks of one port.
  std::vector<std::vector<std::uint16_t>> PortMarks(std::uint16_t offset) const {
    return {Marked(kPortBaudFirst + offset, 5), Marked(kPortStopFirst + offset, 3),
            Marked(kPortParityFirst + offset, 3), Marked(kPortDataFirst + offset, 4)};
  }
};

using Marks = std::vector<std::vector<std::uint16_t>>;

TEST_F(PortSetupTest, DefaultsOpenWith4800NoneEightAndTwo) {
  EXPECT_EQ(Run({Click(kIdCancel)}), 2);
  // "4800", "2" (stop code 3), "None", "8".
  EXPECT_EQ(PortMarks(0), (Marks{{2014}, {2022}, {2030}, {2043}}));
  // The same four buttons as for port A, with ids 100 higher.
  EXPECT_EQ(PortMarks(kPortBOffset), (Marks{{2114}, {2122}, {2130}, {2143}}));
}

TEST_F(PortSetupTest, ValuesOutsideTheirGroupShowNoButtonAndStay) {
  struct Case {
    const char* name;
    // The fields are Baud, Parity, DataBits, StopCode, but the marks are listed as baud, stop,
    // parity, data. So {300, 3, 5, 1} marks 2011 for 300 baud, 2020 for stop code 1, 2032 for
    // parity 3 and 2040 for 5 data bits.
    SerialSettings settings;
    Marks marks;
  } cases[] = {
      {"baud 19200", {19200, 1, 8, 3}, {{}, {2022}, {2030}, {2043}}},
      {"stop code 0", {4800, 1, 8, 0}, {{2014}, {}, {2030}, {2043}}},
      {"parity 4", {4800, 4, 8, 3}, {{2014}, {2022}, {}, {2043}}},
      {"data bits 9", {4800, 1, 9, 3}, {{2014}, {2022}, {2030}, {}}},
      {"data bits 4", {4800, 1, 4, 3}, {{2014}, {2022}, {2030}, {}}},
      {"all others", {300, 3, 5, 1}, {{2011}, {2020}, {2032}, {2040}}},
      {"negative", {-300, -1, -5, -3}, {{}, {}, {}, {}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Port B keeps its defaults throughout, which is why its four expected writes below are
    // constants.
    d.board.port_a = c.settings;
    EXPECT_EQ(Run({Click(kIdOk)}), 1);
    EXPECT_EQ(PortMarks(0), c.marks);
    EXPECT_EQ(d.board.port_a.Baud, c.settings.Baud);
    EXPECT_EQ(d.board.port_a.StopCode, c.settings.StopCode);
    EXPECT_EQ(d.board.port_a.Parity, c.settings.Parity);
    EXPECT_EQ(d.board.port_a.DataBits, c.settings.DataBits);
    // OK writes both ports, values outside the groups included.
    using W = std::vector<std::string>;
    EXPECT_THAT(Writes(), ElementsAre(W{"Port A", "Baud", std::to_string(c.settings.Baud)},
                                      W{"Port A", "Parity", std::to_string(c.settings.Parity)},
                                      W{"Port A", "DataBits", std::to_string(c.settings.DataBits)},
                                      W{"Port A", "StopCode", std::to_string(c.settings.StopCode)},
                                      W{"Port B", "Baud", "4800"}, W{"Port B", "Parity", "1"},
                                      W{"Port B", "DataBits", "8"}, W{"Port B", "StopCode", "3"}));
    // ElementsAre accepts no extra writes, so those of this case must go before the next one runs.
    profile.calls.clear();
  }
}

TEST_F(PortSetupTest, EveryButtonSetsItsOwnPortOnly) {
  struct Case {
    std::uint16_t id;
    // A pointer to member names the one field the button may change, so a single loop can serve
    // the four fields.
    std::int16_t SerialSettings::*field;
    std::int16_t value;
  };
  std::vector<Case> cases;
  const std::int16_t bauds[] = {300, 1200, 2400, 4800, 9600};
  for (int i = 0; i < 5; ++i) {
    cases.push_back({static_cast<std::uint16_t>(2011 + i), &SerialSettings::Baud, bauds[i]});
  }
  // Stop codes and parities count from 1: button 2022 gives stop code 3, and button 2032 gives
  // parity 3.
  for (int i = 0; i < 3; ++i) {
    cases.push_back({static_cast<std::uint16_t>(2020 + i), &SerialSettings::StopCode,
                     static_cast<std::int16_t>(i + 1)});
    cases.push_back({static_cast<std::uint16_t>(2030 + i), &SerialSettings::Parity,
                     static_cast<std::int16_t>(i + 1)});
  }
  for (int i = 0; i < 4; ++i) {
    // The data bits start at 5, so 2040 gives 5 and 2043 gives 8.
    cases.push_back({static_cast<std::uint16_t>(2040 + i), &SerialSettings::DataBits,
                     static_cast<std::int16_t>(i + 5)});
  }
  // Records that no button value equals, so any change shows.
  const SerialSettings untouched{-1, -1, -1, -1};
  for (const Case& c : cases) {
    for (std::uint16_t offset : {std::uint16_t{0}, kPortBOffset}) {
      const std::uint16_t id = static_cast<std::uint16_t>(c.id + offset);
      SCOPED_TRACE(id);
      // Both records are set again for each button, because a press stays in d.board after Cancel.
      d.board.port_a = untouched;
      d.board.port_b = untouched;
      Run({Click(id), Click(kIdCancel)});
      SerialSettings& pressed = offset == 0 ? d.board.port_a : d.board.port_b;
      SerialSettings& other = offset == 0 ? d.board.port_b : d.board.port_a;
      EXPECT_EQ(pressed.*c.field, c.value);
      // Starting from the untouched record and changing one field makes the four comparisons also
      // cover the three fields that must not move.
      SerialSettings expected = untouched;
      expected.*c.field = c.value;
      EXPECT_EQ(pressed.Baud, expected.Baud);
      EXPECT_EQ(pressed.Parity, expected.Parity);
      EXPECT_EQ(pressed.DataBits, expected.DataBits);
      EXPECT_EQ(pressed.StopCode, expected.StopCode);
      EXPECT_EQ(other.Baud, -1);
      EXPECT_EQ(other.Parity, -1);
      EXPECT_EQ(other.DataBits, -1);
      EXPECT_EQ(other.StopCode, -1);
      // The press must show in the dialog as well as in the record.
      EXPECT_EQ(Dialog().Control(id).check, 1);
    }
  }
}

TEST_F(PortSetupTest, CancelKeepsPressedButtonsLiveAndWritesNothing) {
  // This check runs between the click and Cancel. The exact match also shows that the default mark
  // on 2014 has gone.
  EXPECT_EQ(Run({Click(2015), Check([this](const DialogRecord&) {
                   EXPECT_EQ(PortMarks(0)[0], std::vector<std::uint16_t>{2015});
                 }),
                 Click(kIdCancel)}),
            2);
  EXPECT_EQ(d.board.port_a.Baud, 9600);
  EXPECT_EQ(d.board.port_b.Baud, 4800);
  EXPECT_THAT(Writes(), IsEmpty());
}

// A change cancelled in the port setup dialog is saved by the setup
// dialog's OK.
TEST_F(PortSetupTest, SetupOkSavesACancelledChange) {
  // Queued first, because the click on kSetupPortSetup opens this dialog in the middle of the
  // setup dialog's run.
  dialogs.Script(kDialogPortSetup, {Click(2015), Click(kIdCancel)});
  dialogs.Script(
      kDialogSetup,
      {Click(kSetupPortSetup),
       Check([this](const DialogRecord&) { EXPECT_THAT(Writes(), IsEmpty()); }), Click(kIdOk)});
  // Here 2 means OK: the setup dialog ends with 2 on OK, whereas the port setup dialog ends with 2
  // on Cancel.
  EXPECT_EQ(OpenSetupDialog(d, kOwner), 2);
  const auto writes = Writes();
  EXPECT_NE(
      std::find(writes.begin(), writes.end(), std::vector<std::string>{"Port A", "Baud", "9600"}),
      writes.end());
}

TEST_F(PortSetupTest, ProcedureResults) {
  Run({Send(kWmCommand, 9999, 0), Send(kWmTimer, 1, 0), Send(0x0200, 0, 0), Click(kIdOk)});
  std::vector<std::int16_t> results;
  for (const ProcedureCall& c : Dialog().calls) results.push_back(c.result);
  // The first result belongs to kWmInitDialog, which comes before the scripted messages. The
  // unknown command 9999 still counts as handled, while the timer and message 0x0200 do not.
  EXPECT_EQ(results, (std::vector<std::int16_t>{1, 1, 0, 0, 1}));
}

}  // namespace
}  // namespace zazo::testing
