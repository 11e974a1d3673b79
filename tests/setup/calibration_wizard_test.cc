/*
 * Plays scripted clicks, typing and sampled rotor counts through the calibration wizard and its
 * advanced dialog, then checks the stored points, the texts shown and the writes to the settings
 * file. A script is a list of actions that the dialog run performs in order, so a check placed
 * between two clicks sees the state at that moment. Points go into the calibration record at each
 * OK, while the file is written only when a dialog finishes with OK. A finished dialog returns 1
 * and a cancelled one 2. Later tests watch the interrupt gate around those changes and run the
 * wizard against a ticking driver.
 */
#include "setup/calibration_wizard.h"

#include <string>
#include <vector>

#include "library/driver_proc.h"
#include "platform/interrupt_gate.h"
#include "rotor/control_loop.h"
#include "setup/calibration_texts.h"
#include "setup/setup_fixture.h"
#include "support/fake_rotor_board.h"
#include "zazo/zazo.h"

namespace zazo::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// The text the wizard shows for a resource: up to its first zero byte, and
// never its last byte.
std::string Shown(std::uint16_t id) {
  // The inner string copies all but the last byte and adds a terminator, so c_str() can stop at
  // the first zero even if the resource has none. The bytes "abcde" give "abcd", and "ab", zero,
  // "cd" give "ab".
  for (const RawResource& r : kCalibrationTexts) {
    if (r.id == id) return std::string(r.data, r.size - 1).c_str();
  }
  // An unknown id compares against this word and not against an empty string, which a blank text
  // control would match.
  return "missing";
}

// The helpers below only build actions. Their checks run later, when the script reaches them, so
// the lambdas capture their arguments by value.
class WizardTest : public SetupTest {
 protected:
  std::int16_t Run(std::vector<DialogAction> actions) {
    // The actions are moved on, so a script that is needed twice must be built twice.
    return RunDirect(kDialogCalibration, CalibDlgProc, std::move(actions));
  }
  // Looks in the fixture's own dialogs. A test that points the driver at another ScriptedDialogs
  // has to ask that object for its record.
  const DialogRecord& Wizard() const { return dialogs.Last(kDialogCalibration); }

  // The rotor tick has sampled these counts.
  DialogAction Sampled(std::int16_t azimuth, std::int16_t elevation) {
    // Writes the counts straight into the driver state, at this place in the script. The next OK
    // takes them, so a Sampled step must come before the OK that it is meant for.
    return Check([this, azimuth, elevation](const DialogRecord&) {
      d.rotor.raw_position.azimuth = azimuth;
      d.rotor.raw_position.elevation = elevation;
    });
  }
  // The wizard shows step text `id` (0: any text), and exactly the controls of its kind
  // of question.
  static DialogAction Showing(std::uint16_t id, bool asks_direction, const char* first = "",
                              const char* second = "") {
    // The two label pointers are captured as pointers, so they must outlive the script; string
    // literals do.
    return Check([=](const DialogRecord& r) {
      // Zero is for the failed lookup of the very first text, where no resource text was ever put
      // into the control.
      if (id != 0) {
        EXPECT_EQ(r.Control(kCalibText).text, Shown(id)) << id;
      }
      // A direction question hides OK and offers the two buttons; the other steps do the reverse.
      // Checking both sides catches a control left over from the step before.
      EXPECT_EQ(r.Control(kIdOk).visible, !asks_direction) << id;
      EXPECT_EQ(r.Control(kCalibFirstButton).visible, asks_direction) << id;
      EXPECT_EQ(r.Control(kCalibSecondButton).visible, asks_direction) << id;
      if (asks_direction) {
        EXPECT_EQ(r.Control(kCalibFirstButton).text, first);
        EXPECT_EQ(r.Control(kCalibSecondButton).text, second);
      }
      EXPECT_TRUE(r.Control(kIdCancel).visible);
      EXPECT_TRUE(r.Control(kCalibText).visible);
      EXPECT_TRUE(r.Control(kCalibAzimReadout).visible);
    });
  }
  static DialogAction EntryVisible(bool visible) {
    // The entry, its frame and its label have to appear and vanish together, or an empty frame
    // would stay on a step that asks for no degrees.
    return Check([=](const DialogRecord& r) {
      EXPECT_EQ(r.Control(kCalibEntry).visible, visible);
      EXPECT_EQ(r.Control(kCalibEntryFrame).visible, visible);
      EXPECT_EQ(r.Control(kCalibEntryLabel).visible, visible);
    });
  }
  static DialogAction EntryHolds(std::string text) {
    return Check([=](const DialogRecord& r) { EXPECT_EQ(r.Control(kCalibEntry).text, text); });
  }
};

// Only the first end's degrees are typed; the other end lies one degree short of a full turn away.
// From Right the wizard adds 1 and takes off 360 once if the sum reaches 360: 180 gives 181, 400
// gives 401 and then 41, 719 gives 720 and then 360. From Left it subtracts 1 and adds 360 if the
// result is negative: 90 gives 89, 0 gives -1 and then 359, -10 gives -11 and then 349.
TEST_F(WizardTest, AzimuthPathsDeriveTheSecondEnd) {
  struct Case {
    const char* name;
    std::uint16_t button;  // 4006 Right or 4005 Left
    const char* entered;
    // The degrees expected in the record after both OKs, one typed and one derived.
    std::int16_t deg_rt, deg_lf;
  } cases[] = {
      {"right 359", kCalibSecondButton, "359", 359, 0},
      {"right 180", kCalibSecondButton, "180", 180, 181},
      {"right 400 wraps once", kCalibSecondButton, "400", 400, 41},
      {"right 719 wraps once only", kCalibSecondButton, "719", 719, 360},
      {"left 0", kCalibFirstButton, "0", 359, 0},
      {"left 90", kCalibFirstButton, "90", 89, 90},
      {"left -10", kCalibFirstButton, "-10", 349, -10},
      {"left abc is 0", kCalibFirstButton, "abc", 359, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const bool right = c.button == kCalibSecondButton;
    // The Left texts are numbered a fixed offset above the Right ones. The direction question
    // 10003 is common to both paths, so it is checked below without the offset.
    const std::uint16_t variant = right ? 0 : kCalibVariantOffset;
    // Starts each case from the defaults, so that points stored by the case before cannot make
    // this one pass.
    d.rotor.calibration = Calibration{};
    // The two ends get different degrees, so the entry check below can tell which end the wizard
    // offered.
    d.rotor.calibration.AzimDegLf = 11;
    d.rotor.calibration.AzimDegRt = 22;
    // The azimuth and elevation counts differ in each sample (250 and 3, then 17 and 4), so a
    // point taken from the wrong axis would show. Cancel comes only after both azimuth ends are
    // stored.
    const std::int16_t result = Run({
        Showing(10000, true, "Left", "Right"),
        EntryVisible(false),
        Click(c.button),
        Showing(10001 + variant, false),
        EntryVisible(true),
        EntryHolds(right ? "22" : "11"),  // the end's current degrees
        Sampled(250, 3),
        Type(kCalibEntry, c.entered),
        Click(kIdOk),
        Showing(10002 + variant, false),
        EntryVisible(false),
        Sampled(17, 4),
        Click(kIdOk),
        Showing(10003, true, "Down", "Up"),
        EntryVisible(false),
        Click(kIdCancel),
    });
    // Cancel's result, although two ends have already been taken.
    EXPECT_EQ(result, 2);
    EXPECT_EQ(d.rotor.calibration.AzimDegRt, c.deg_rt);
    EXPECT_EQ(d.rotor.calibration.AzimDegLf, c.deg_lf);
    // The first end's count is the one sampled at its OK, the second end's
    // the one after the full turn.
    EXPECT_EQ(d.rotor.calibration.AzimDecRt, right ? 250 : 17);
    EXPECT_EQ(d.rotor.calibration.AzimDecLf, right ? 17 : 250);
    // The pressed button is kept in the setup state, outside the dialog, which is what later runs
    // start from.
    EXPECT_EQ(d.setup.azim_choice, right ? AzimuthChoice::kRight : AzimuthChoice::kLeft);
    // Cancel: the points are live, the file untouched.
    EXPECT_THAT(Writes(), IsEmpty());
  }
}

// Unlike azimuth, neither elevation end can be derived from the other, so the wizard asks for
// degrees twice. The first entry goes to the end named by the button, at count 240, and the second
// to the opposite end, at count 10. Pressing Down and typing -3 then 180 therefore stores Down as
// -3 at 240 and Up as 180 at 10.
TEST_F(WizardTest, ElevationPathsTakeBothEnds) {
  struct Case {
    const char* name;
    std::uint16_t button;  // 4006 Up or 4005 Down
    const char *first, *second;
    std::int16_t deg_up, dec_up, deg_dn, dec_dn;
  } cases[] = {
      {"up", kCalibSecondButton, "90", "-2", 90, 240, -2, 10},
      {"down", kCalibFirstButton, "-3", "180", 180, 10, -3, 240},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const bool up = c.button == kCalibSecondButton;
    // Both elevation texts have a variant: 10004 and 10005 for Up, and the same numbers plus the
    // offset for Down.
    const std::uint16_t variant = up ? 0 : kCalibVariantOffset;
    d.rotor.calibration = Calibration{};
    // Different from each other and from the typed values, so a refill of the entry can be told
    // from text left in it.
    d.rotor.calibration.ElevDegDn = 5;
    d.rotor.calibration.ElevDegUp = 85;
    // The azimuth steps are passed with nothing typed or sampled. The entry keeps the default 180
    // for Right, which makes Left 181, and both counts stay 0; these are the azimuth values in the
    // writes below.
    const std::int16_t result = Run({
        Click(kCalibSecondButton),
        Click(kIdOk),
        Click(kIdOk),  // azimuth, Right path
        Click(c.button),
        Showing(10004 + variant, false),
        EntryVisible(true),
        EntryHolds(up ? "85" : "5"),
        Sampled(0, 240),
        Type(kCalibEntry, c.first),
        Click(kIdOk),
        Showing(10005 + variant, false),
        EntryVisible(true),
        // The entry now offers the other end's current degrees.
        EntryHolds(up ? "5" : "85"),
        Sampled(0, 10),
        Type(kCalibEntry, c.second),
        Click(kIdOk),
    });
    // The OK on the second elevation end finishes the wizard, so the result is 1.
    EXPECT_EQ(result, 1);
    EXPECT_EQ(d.rotor.calibration.ElevDegUp, c.deg_up);
    EXPECT_EQ(d.rotor.calibration.ElevDecUp, c.dec_up);
    EXPECT_EQ(d.rotor.calibration.ElevDegDn, c.deg_dn);
    EXPECT_EQ(d.rotor.calibration.ElevDecDn, c.dec_dn);
    EXPECT_EQ(d.setup.elev_choice, up ? ElevationChoice::kUp : ElevationChoice::kDown);
    // Finishing saves the thirteen calibration and park keys, nothing else.
    using W = std::vector<std::string>;
    // The order is part of the check. The dead bands and park values are defaults that the wizard
    // never asks for, yet they are saved along with the points.
    EXPECT_THAT(
        Writes(),
        ElementsAre(W{"ZLM Setup", "AzimDegLf", "181"}, W{"ZLM Setup", "AzimDecLf", "0"},
                    W{"ZLM Setup", "AzimDegRt", "180"}, W{"ZLM Setup", "AzimDecRt", "0"},
                    W{"ZLM Setup", "AzimDeadBandDec", "3"},
                    W{"ZLM Setup", "ElevDegDn", std::to_string(c.deg_dn)},
                    W{"ZLM Setup", "ElevDecDn", std::to_string(c.dec_dn)},
                    W{"ZLM Setup", "ElevDegUp", std::to_string(c.deg_up)},
                    W{"ZLM Setup", "ElevDecUp", std::to_string(c.dec_up)},
                    W{"ZLM Setup", "ElevDeadBandDec", "2"}, W{"ZLM Setup", "ParkTime", "30"},
                    W{"ZLM Setup", "ParkAzim", "270"}, W{"ZLM Setup", "ParkElev", "0"}));
    // The recorder keeps its calls across runs, so without this the second case would find the
    // first one's thirteen writes in front of its own.
    profile.calls.clear();
    // The finishing OK stops the timer before ending the dialog.
    EXPECT_THAT(Wizard().timers_killed, ElementsAre(1));
    EXPECT_THAT(Wizard().timers_at_end, IsEmpty());
  }
}

// OK can arrive while its button is hidden. The wizard then goes on without setting a choice: it
// shows the Right or Up text and leaves the entry alone, but stores by the direction remembered
// from before.
TEST_F(WizardTest, OkWhileWaitingForADirectionKeepsTheRememberedOne) {
  d.setup.azim_choice = AzimuthChoice::kLeft;
  d.setup.elev_choice = ElevationChoice::kDown;
  // A refill would put 11 or 5 into the entry, so finding 77 there shows that none took place.
  d.rotor.calibration.AzimDegLf = 11;
  d.rotor.calibration.ElevDegDn = 5;
  // The 77 is typed before any direction is chosen. The second OK stores it as the Left degrees
  // and moves on to 10012, the Left variant of 10002, so text and choice agree again from there.
  Run({Type(kCalibEntry, "77"),
       Click(kIdOk),  // no choice: the Right text, the entry as typed
       Showing(10001, false), EntryHolds("77"),
       Click(kIdOk),  // stores by the remembered Left choice
       Showing(10012, false), Click(kIdOk),
       Click(kIdOk),                             // elevation: no choice, remembered Down
       Showing(10004, false), EntryHolds("77"),  // not refilled
       Click(kIdCancel)});
  // Had the Right text decided, 77 would be in AzimDegRt and Left would hold the derived 78.
  EXPECT_EQ(d.rotor.calibration.AzimDegLf, 77);
  EXPECT_EQ(d.setup.azim_choice, AzimuthChoice::kLeft);
  EXPECT_EQ(d.setup.elev_choice, ElevationChoice::kDown);
}

TEST_F(WizardTest, ChoicesAreRememberedAcrossRuns) {
  // The starting choices are Right and Up, so the Left used by the second run can come only from
  // the click in the first.
  EXPECT_EQ(d.setup.azim_choice, AzimuthChoice::kRight);
  EXPECT_EQ(d.setup.elev_choice, ElevationChoice::kUp);
  // Cancelling straight after the click is enough: the choice is stored by the button itself, not
  // by the following OK.
  Run({Click(kCalibFirstButton), Click(kIdCancel)});
  // The next run starts over at the first text, Left and Right, and an OK
  // there goes on with Left.
  Run({Showing(10000, true, "Left", "Right"), Click(kIdOk), Type(kCalibEntry, "45"), Click(kIdOk),
       Click(kIdCancel)});
  // With the choice forgotten, 45 would have gone to the Right end.
  EXPECT_EQ(d.rotor.calibration.AzimDegLf, 45);
}

TEST_F(WizardTest, CtrlCancelOpensTheAdvancedDialogWithLivePoints) {
  // Scripted before the wizard runs, because the wizard opens this dialog from inside its own run.
  // The checks show that it reads the live record: the Right end was taken at the first OK, while
  // Left keeps its default until the second OK, which this script never reaches.
  dialogs.Script(kDialogAdvancedCalibration,
                 {Check([](const DialogRecord& r) {
                    EXPECT_EQ(r.Control(kAdvAzimDegRt).text, "100");  // taken this run
                    EXPECT_EQ(r.Control(kAdvAzimDecRt).text, "240");
                    EXPECT_EQ(r.Control(kAdvAzimDegLf).text, "180");  // default, unchanged
                  }),
                  Type(kAdvElevDegUp, "88"), Click(kIdOk)});
  // Ctrl has to be down before the Cancel click, as its state at that click decides whether the
  // advanced dialog opens.
  const std::int16_t result =
      Run({Click(kCalibSecondButton), Sampled(240, 0), Type(kCalibEntry, "100"), Click(kIdOk),
           Ctrl(true), Click(kIdCancel)});
  // The wizard still reports Cancel, whatever the advanced dialog returned.
  EXPECT_EQ(result, 2);
  // Owned by the wizard's window and not by the wizard's owner, so it sits on top of the dialog
  // that opened it.
  EXPECT_EQ(dialogs.Last(kDialogAdvancedCalibration).owner, Wizard().handle);
  EXPECT_EQ(dialogs.Last(kDialogAdvancedCalibration).result, 1);
  EXPECT_EQ(d.rotor.calibration.ElevDegUp, 88);
  // The advanced dialog stores all its fields at OK, including those nobody edited, so the
  // wizard's 100 must come through unchanged.
  EXPECT_EQ(d.rotor.calibration.AzimDegRt, 100);
  EXPECT_THAT(Wizard().timers_at_end, IsEmpty());
}

TEST_F(WizardTest, CancelWithoutCtrlOpensNothing) {
  // Ctrl is released explicitly, so the result does not depend on the starting key state.
  Run({Ctrl(false), Click(kIdCancel)});
  EXPECT_EQ(dialogs.Openings(kDialogAdvancedCalibration), 0);
  // Cancel stops the readout timer too, not just the finishing OK.
  EXPECT_THAT(Wizard().timers_killed, ElementsAre(1));
}

// Makes finding, loading or locking a step's resource fail. The wizard must show one message, keep
// the old text, still move to the new step and give back what it had taken.
TEST_F(WizardTest, StepTextFailuresShowTheirMessage) {
  struct Case {
    const char* name;
    // A pointer to the member that arms the failure, so one loop can serve all three kinds.
    void (ScriptedDialogs::*fail)(std::uint16_t);
    std::uint16_t id;
    const char* message;
    std::vector<DialogAction> script;
    // The step is kept without the variant offset: resource 10011 fails in the load case, yet the
    // step is 10001.
    std::uint16_t step;
    std::string text;  // the field keeps the text before the failure
  };
  std::vector<Case> cases = {
      {"find",
       &ScriptedDialogs::FailFindResource,
       10000,
       "Cannot Find Resource",
       {Showing(0, true, "Left", "Right"), Click(kIdCancel)},
       10000,
       ""},
      {"load",
       &ScriptedDialogs::FailLoadResource,
       10011,
       "Cannot Load Resource",
       {Click(kCalibFirstButton), Click(kIdCancel)},
       10001,
       Shown(10000)},
      {"lock",
       &ScriptedDialogs::FailLockResource,
       10003,
       "Cannot Lock Resource",
       {Click(kCalibSecondButton), Click(kIdOk), Click(kIdOk), Click(kIdCancel)},
       10003,
       Shown(10002)},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new object for each case keeps armed failures, message boxes and resource counts from
    // reaching the next one.
    ScriptedDialogs fresh;
    d.platform.dialogs = &fresh;
    (fresh.*c.fail)(c.id);
    // RunDirect works on the fixture's dialogs, so its sequence of loading the controls,
    // scripting, running and freeing is repeated here on the fresh object.
    const std::uint16_t library = fresh.LoadLibrary("bwcc.dll");
    fresh.Script(kDialogCalibration, c.script);
    // The failed step's button changes are in force; the text is not.
    EXPECT_EQ(RunDriverDialog(d, kDialogCalibration, kOwner, CalibDlgProc), 2);
    fresh.FreeLibrary(library);
    // Asserted and not merely expected, because the next line takes element 0.
    ASSERT_EQ(fresh.message_boxes().size(), 1u);
    const MessageBoxRecord& box = fresh.message_boxes()[0];
    EXPECT_EQ(box.text, c.message);
    EXPECT_EQ(box.owner, fresh.Last(kDialogCalibration).handle);
    EXPECT_TRUE(box.default_caption);
    EXPECT_EQ(box.style, 0x30);
    // The step advances even though its text could not be shown.
    EXPECT_EQ(d.setup.current_step, c.step);
    EXPECT_EQ(fresh.Last(kDialogCalibration).Control(kCalibText).text, c.text);
    EXPECT_EQ(fresh.live_resources(), 0);  // a lock failure still frees
    EXPECT_THAT(fresh.errors(), IsEmpty());
    // The fresh object ends with this pass of the loop, so the driver must be pointed back at
    // dialogs that live on.
    d.platform.dialogs = &dialogs;
  }
}

TEST_F(WizardTest, FirstTextFillsItsResourceAndLosesItsLastCharacter) {
  Run({Click(kIdCancel)});
  const RawResource& first = kCalibrationTexts[0];
  ASSERT_EQ(first.id, 10000);
  // The byte that gets lost is a blank, so the visible text is complete.
  EXPECT_EQ(first.data[first.size - 1], ' ');
  const std::string full(first.data, first.size);
  // With no zero byte inside, the one missing character can come only from the rule about the last
  // byte.
  EXPECT_EQ(full.find('\0'), std::string::npos);
  EXPECT_EQ(Wizard().Control(kCalibText).text, full.substr(0, full.size() - 1));
  // The text is unlocked before it is freed, and a run that never leaves the first step reads one
  // resource only.
  EXPECT_THAT(dialogs.resource_log(),
              ElementsAre("find 10000", "load 10000", "lock 10000", "unlock 10000", "free 10000"));
}

TEST_F(WizardTest, ReadoutsShowTheSampledCountsFourTimesASecond) {
  // Sampling alone changes only the driver's counts; the Tick after it copies them into the
  // readouts. A negative count must come out with its sign.
  Run({Check([](const DialogRecord& r) { EXPECT_EQ(r.live_timers.at(1), 250); }), Sampled(-7, 255),
       Tick(), Check([](const DialogRecord& r) {
         EXPECT_EQ(r.Control(kCalibAzimReadout).text, "-7");
         EXPECT_EQ(r.Control(kCalibElevReadout).text, "255");
       }),
       Click(kIdCancel)});
}

TEST_F(WizardTest, ProcedureResults) {
  Run({Tick(), Send(0x0200, 0, 0), Type(kCalibEntry, "1"), Send(kWmCommand, 777, 0),
       Click(kIdCancel)});
  std::vector<std::int16_t> results;
  for (const ProcedureCall& c : Wizard().calls) results.push_back(c.result);
  // In order: the opening call, the timer, message 0x0200, the typing, the unknown command 777 and
  // Cancel. Only the message that the wizard does not handle gives 0; a command with an unknown id
  // still counts as handled.
  EXPECT_EQ(results, (std::vector<std::int16_t>{1, 1, 0, 1, 1, 1}));
}

class AdvancedCalibrationTest : public SetupTest {};

TEST_F(AdvancedCalibrationTest, ShowsAndStoresTheEightPoints) {
  // Eight different values, so that two swapped fields cannot go unnoticed.
  d.rotor.calibration.AzimDecLf = 20;
  d.rotor.calibration.AzimDegLf = 180;
  d.rotor.calibration.AzimDecRt = 230;
  d.rotor.calibration.AzimDegRt = 179;
  d.rotor.calibration.ElevDecDn = 12;
  d.rotor.calibration.ElevDegDn = -3;
  d.rotor.calibration.ElevDecUp = 200;
  d.rotor.calibration.ElevDegUp = 90;
  // The typed values include accepted limits: 0 and 255 for counts, 180 for elevation degrees.
  // Blanks around 255 are allowed.
  const std::int16_t result = RunDirect(
      kDialogAdvancedCalibration, AdvCalibDlgProc,
      {Check([](const DialogRecord& r) {
         const std::pair<std::uint16_t, const char*> shown[] = {
             {5001, "20"}, {5002, "180"}, {5003, "230"}, {5004, "179"},
             {5005, "12"}, {5006, "-3"},  {5007, "200"}, {5008, "90"}};
         for (const auto& [id, text] : shown) EXPECT_EQ(r.Control(id).text, text) << id;
       }),
       Type(5001, "1"), Type(5002, "-2"), Type(5003, " 255 "), Type(5004, "4"), Type(5005, "5"),
       Type(5006, "6"), Type(5007, "0"), Type(5008, "180"), Click(kIdOk)});
  EXPECT_EQ(result, 1);
  EXPECT_TRUE(dialogs.message_boxes().empty());
  EXPECT_EQ(d.rotor.calibration.AzimDecLf, 1);
  EXPECT_EQ(d.rotor.calibration.AzimDegLf, -2);
  EXPECT_EQ(d.rotor.calibration.AzimDecRt, 255);
  EXPECT_EQ(d.rotor.calibration.AzimDegRt, 4);
  EXPECT_EQ(d.rotor.calibration.ElevDecDn, 5);
  EXPECT_EQ(d.rotor.calibration.ElevDegDn, 6);
  EXPECT_EQ(d.rotor.calibration.ElevDecUp, 0);
  EXPECT_EQ(d.rotor.calibration.ElevDegUp, 180);
  // The rest of the record is not the dialog's.
  EXPECT_EQ(d.rotor.calibration.ParkAzim, 270);
  // Saved in key order: AzimDegLf, AzimDecLf, AzimDegRt, AzimDecRt, the dead
  // band, the elevation points, the dead band, the park keys.
  const std::vector<std::string> saved = {"-2",  "1", "4", "255", "3",   "6", "5",
                                          "180", "0", "2", "30",  "270", "0"};
  std::vector<std::string> written;
  // Element 2 is the value; the section and key names are checked in the wizard's own test.
  for (const auto& w : Writes()) written.push_back(w[2]);
  EXPECT_EQ(written, saved);
  // The skew is not among the thirteen saved keys and stays at its default.
  EXPECT_EQ(d.rotor.calibration.AzimSkew, 0);
}

// The eight points the dialog edits, in the order they are saved, as a vector that a test can
// compare and print whole. Dead bands and park values are left out.
std::vector<int> Points(const Calibration& c) {
  return {c.AzimDegLf, c.AzimDecLf, c.AzimDegRt, c.AzimDecRt,
          c.ElevDegDn, c.ElevDecDn, c.ElevDegUp, c.ElevDecUp};
}

// A field that is not a whole number, or names a reading or an angle the
// rotor cannot mean, is refused at OK with a warning naming it: the dialog
// stays open and nothing is stored or saved. Correcting it lets OK through.
TEST_F(AdvancedCalibrationTest, RefusesAPointTheRotorCannotMean) {
  // Covers values one outside a limit (256, -1, 541, -181, -91), trailing text, an empty field, a
  // fraction and a number too large for 64 bits. 32767 still fits in 16 bits, so it must be the
  // range check that refuses it.
  struct Case {
    std::uint16_t id;
    const char* text;
    const char* message;
  } cases[] = {
      {5001, "256", "Azim Left, Decimal (A>D): enter a whole number from 0 to 255."},
      {5003, "999", "Azim Right, Decimal (A>D): enter a whole number from 0 to 255."},
      {5005, "-1", "Elev Down, Decimal (A>D): enter a whole number from 0 to 255."},
      {5007, "12x", "Elev Up, Decimal (A>D): enter a whole number from 0 to 255."},
      {5002, "abc", "Azim Left, Degrees: enter a whole number from -180 to 540."},
      {5004, "", "Azim Right, Degrees: enter a whole number from -180 to 540."},
      {5004, "541", "Azim Right, Degrees: enter a whole number from -180 to 540."},
      {5002, "-181", "Azim Left, Degrees: enter a whole number from -180 to 540."},
      {5006, "-91", "Elev Down, Degrees: enter a whole number from -90 to 180."},
      {5008, "32767", "Elev Up, Degrees: enter a whole number from -90 to 180."},
      {5008, "99999999999999999999", "Elev Up, Degrees: enter a whole number from -90 to 180."},
      {5006, "4.5", "Elev Down, Degrees: enter a whole number from -90 to 180."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.id) + " " + c.text);
    ScriptedDialogs fresh;
    d.platform.dialogs = &fresh;
    d.rotor.calibration = Calibration{};
    // A copy of the defaults, for showing that the refused OK changed none of the points.
    const Calibration before = d.rotor.calibration;
    const std::uint16_t library = fresh.LoadLibrary("bwcc.dll");
    // The valid 7 is typed first to show that good fields are not stored when another is refused.
    // The correction is always "0" because that lies inside all three ranges. The check may
    // capture by reference, as the script runs before this pass of the loop ends.
    fresh.Script(
        kDialogAdvancedCalibration,
        {Type(5001, "7"), Type(c.id, c.text), Click(kIdOk), Check([&](const DialogRecord& r) {
           EXPECT_FALSE(r.ended);
           EXPECT_EQ(r.Control(c.id).text, c.text);  // the entry stays to correct
           EXPECT_EQ(Points(d.rotor.calibration), Points(before));
           EXPECT_THAT(Writes(), IsEmpty());
         }),
         Type(c.id, "0"), Click(kIdOk)});
    const std::int16_t result =
        RunDriverDialog(d, kDialogAdvancedCalibration, kOwner, AdvCalibDlgProc);
    fresh.FreeLibrary(library);
    ASSERT_EQ(fresh.message_boxes().size(), 1u);
    EXPECT_EQ(fresh.message_boxes()[0].text, c.message);
    EXPECT_EQ(fresh.message_boxes()[0].style, 0x30);
    EXPECT_EQ(result, 1);  // the corrected OK
    // Until then nothing was taken; the corrected OK saved once.
    EXPECT_EQ(Writes().size(), 13u);
    // When 5001 is itself the refused field, its correction replaces the 7.
    EXPECT_EQ(d.rotor.calibration.AzimDecLf, c.id == 5001 ? 0 : 7);
    d.platform.dialogs = &dialogs;
    // Clears the thirteen writes, or the next case would not find an empty list after its refused
    // OK.
    profile.calls.clear();
  }
}

TEST_F(AdvancedCalibrationTest, CancelStoresNothing) {
  // Nothing of the typed 99 may reach the record or the file.
  EXPECT_EQ(RunDirect(kDialogAdvancedCalibration, AdvCalibDlgProc,
                      {Type(5001, "99"), Send(kWmTimer, 1, 0), Send(kWmCommand, 1234, 0),
                       Click(kIdCancel)}),
            2);
  EXPECT_EQ(d.rotor.calibration.AzimDecLf, 0);
  EXPECT_THAT(Writes(), IsEmpty());
  std::vector<std::int16_t> results;
  for (const ProcedureCall& c : dialogs.Last(kDialogAdvancedCalibration).calls) {
    results.push_back(c.result);
  }
  // The second-last 1 is for the unknown command. The timer message gives 0 here, where the wizard
  // gives 1, since this dialog has no readouts to refresh.
  EXPECT_EQ(results, (std::vector<std::int16_t>{1, 1, 0, 1, 1}));
}

// A gate that records the calibration points each time it is taken and
// released, to show that the dialogs change them only while it is held.
class SnapshotGate final : public InterruptGate {
 public:
  // Holds a reference to the live record, which must outlive the gate; the snapshots are copies.
  explicit SnapshotGate(const Calibration& cal) : cal_(cal) {}
  // Only the outermost take is recorded. Two nested Disable and Enable pairs leave one snapshot in
  // each list, so the lists stay in step.
  void Disable() override {
    if (depth_++ == 0) taken_.push_back(Points());
  }
  // Counts down first, so the snapshot belongs to the release that really opens the gate.
  void Enable() override {
    if (--depth_ == 0) released_.push_back(Points());
  }
  std::vector<std::int16_t> Points() const {
    return {cal_.AzimDegLf, cal_.AzimDecLf, cal_.AzimDegRt, cal_.AzimDecRt,
            cal_.ElevDegDn, cal_.ElevDecDn, cal_.ElevDegUp, cal_.ElevDecUp};
  }
  const std::vector<std::vector<std::int16_t>>& taken() const { return taken_; }
  const std::vector<std::vector<std::int16_t>>& released() const { return released_; }

 private:
  const Calibration& cal_;
  int depth_ = 0;
  std::vector<std::vector<std::int16_t>> taken_, released_;
};

// Goes through both azimuth ends, one elevation end and then the advanced dialog, so the stores of
// both dialogs are covered in one run. Sampled writes only raw counts, which are not among the
// watched points.
TEST_F(WizardTest, PointsChangeOnlyUnderTheGate) {
  SnapshotGate gate(d.rotor.calibration);
  d.platform.gate = &gate;
  const std::vector<std::int16_t> before = gate.Points();
  dialogs.Script(kDialogAdvancedCalibration, {Type(5001, "3"), Type(5008, "70"), Click(kIdOk)});
  Run({Click(kCalibFirstButton), Sampled(200, 0), Type(kCalibEntry, "10"), Click(kIdOk),
       Sampled(30, 0), Click(kIdOk), Click(kCalibSecondButton), Sampled(0, 220),
       Type(kCalibEntry, "90"), Click(kIdOk), Sampled(0, 9), Type(kCalibEntry, "0"), Ctrl(true),
       Click(kIdCancel)});
  // Puts the clock back as the gate before the local one goes out of scope.
  d.platform.gate = &clock;
  // Equal counts mean that each take was released, and the loop below relies on them when it pairs
  // the lists.
  ASSERT_EQ(gate.taken().size(), gate.released().size());
  ASSERT_FALSE(gate.taken().empty());
  // Between one release and the next take nothing moved.
  EXPECT_EQ(gate.taken().front(), before);
  // Each take must find what the release before it left. A point written while the gate was open
  // would make taken[i] differ from released[i - 1].
  for (std::size_t i = 1; i < gate.taken().size(); ++i) {
    EXPECT_EQ(gate.taken()[i], gate.released()[i - 1]) << i;
  }
  // Covers the time after the last release, which the loop does not reach.
  EXPECT_EQ(gate.released().back(), gate.Points());
  // Without any change the checks above would pass on a wizard that stores nothing.
  EXPECT_NE(gate.Points(), before);
}

// The whole wizard against the running rotor tick: the readouts and the
// stored counts are what the tick sampled, and the next enable converts with
// the new points.
TEST_F(SetupTest, WizardCalibratesTheRunningRotor) {
  // A second driver is built on the fixture's clock, profile and dialogs, with this board as its
  // ports; the fixture's own driver takes no part.
  FakeRotorBoard board(&clock);
  Platform p = MakePlatform();
  p.ports = &board;
  Driver drv(p);
  LibraryInit(drv, 1);
  DriverProc(drv, 1, 1, DRV_ENABLE, 0, 0);
  // Sets what the board will report and lets time pass inside the script, so the counts arrive
  // through the driver's tick and not by a direct write as in Sampled.
  auto turn = [&](std::uint8_t azimuth, std::uint8_t elevation) {
    return Check([&board, this, azimuth, elevation](const DialogRecord&) {
      board.azimuth = azimuth;
      board.elevation = elevation;
      clock.Advance(1000);  // one idle tick samples them
    });
  };
  // RunDirect would run the fixture's driver, so the controls are loaded and freed by hand around
  // this run.
  const std::uint16_t library = dialogs.LoadLibrary("bwcc.dll");
  dialogs.Script(kDialogCalibration,
                 {Click(kCalibSecondButton), turn(230, 0), Tick(), Check([](const DialogRecord& r) {
                    EXPECT_EQ(r.Control(kCalibAzimReadout).text, "230");
                  }),
                  Type(kCalibEntry, "179"), Click(kIdOk), turn(20, 0), Click(kIdOk),
                  Click(kCalibSecondButton), turn(20, 200), Type(kCalibEntry, "90"), Click(kIdOk),
                  turn(20, 12), Type(kCalibEntry, "0"), Click(kIdOk)});
  EXPECT_EQ(RunDriverDialog(drv, kDialogCalibration, kOwner, CalibDlgProc), 1);
  dialogs.FreeLibrary(library);
  // The calibrated rotor of the conversion examples: Left 20 at 180 degrees,
  // Right 230 at 179, Down 12 at 0, Up 200 at 90.
  EXPECT_EQ(drv.rotor.calibration.AzimDecRt, 230);
  EXPECT_EQ(drv.rotor.calibration.AzimDegRt, 179);
  EXPECT_EQ(drv.rotor.calibration.AzimDecLf, 20);
  // Never typed: it is the 179 of Right plus 1.
  EXPECT_EQ(drv.rotor.calibration.AzimDegLf, 180);
  EXPECT_EQ(drv.rotor.calibration.ElevDecUp, 200);
  EXPECT_EQ(drv.rotor.calibration.ElevDecDn, 12);
  // The conversion takes up new points at enable, so the driver is restarted before a position is
  // read.
  DriverProc(drv, 1, 1, DRV_DISABLE, 0, 0);
  DriverProc(drv, 1, 1, DRV_ENABLE, 0, 0);
  // Both counts lie halfway. Azimuth: (125 - 20) / (230 - 20) is one half of the 359 degrees from
  // Left to Right, so 180 + 179.5 is read as 359. Elevation: (106 - 12) / (200 - 12) is one half
  // of 90, so 45.
  board.azimuth = 125;
  board.elevation = 106;
  clock.Advance(1000);
  std::int16_t azimuth = 0;
  std::int16_t elevation = 0;
  GetRotorPosition(drv, 0, &azimuth, &elevation);
  EXPECT_EQ(azimuth, 359);
  EXPECT_EQ(elevation, 45);
  // The clock belongs to the fixture and outlives this driver and board, so the driver is disabled
  // before they go out of scope.
  DriverProc(drv, 1, 1, DRV_DISABLE, 0, 0);
  EXPECT_EQ(*store.Find("ZLM Setup", "AzimDecRt"), "230");
}

}  // namespace
}  // namespace zazo::testing
