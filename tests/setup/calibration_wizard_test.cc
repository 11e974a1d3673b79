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
  for (const RawResource& r : kCalibrationTexts) {
    if (r.id == id) return std::string(r.data, r.size - 1).c_str();
  }
  return "missing";
}

class WizardTest : public SetupTest {
 protected:
  std::int16_t Run(std::vector<DialogAction> actions) {
    return RunDirect(DIALOG_CALIBRATION, CalibDlgProc, std::move(actions));
  }
  const DialogRecord& Wizard() const { return dialogs.Last(DIALOG_CALIBRATION); }

  // The rotor tick has sampled these counts.
  DialogAction Sampled(std::int16_t azimuth, std::int16_t elevation) {
    return Check([this, azimuth, elevation](const DialogRecord&) {
      d.rotor.RawPosition.azimuth = azimuth;
      d.rotor.RawPosition.elevation = elevation;
    });
  }
  // The wizard shows step text `id` (0: any text), and exactly the controls of its kind
  // of question.
  static DialogAction Showing(std::uint16_t id, bool asks_direction, const char* first = "",
                              const char* second = "") {
    return Check([=](const DialogRecord& r) {
      if (id != 0) {
        EXPECT_EQ(r.Control(CALIB_TEXT).text, Shown(id)) << id;
      }
      EXPECT_EQ(r.Control(IDOK).visible, !asks_direction) << id;
      EXPECT_EQ(r.Control(CALIB_FIRST_BUTTON).visible, asks_direction) << id;
      EXPECT_EQ(r.Control(CALIB_SECOND_BUTTON).visible, asks_direction) << id;
      if (asks_direction) {
        EXPECT_EQ(r.Control(CALIB_FIRST_BUTTON).text, first);
        EXPECT_EQ(r.Control(CALIB_SECOND_BUTTON).text, second);
      }
      EXPECT_TRUE(r.Control(IDCANCEL).visible);
      EXPECT_TRUE(r.Control(CALIB_TEXT).visible);
      EXPECT_TRUE(r.Control(CALIB_AZIM_READOUT).visible);
    });
  }
  static DialogAction EntryVisible(bool visible) {
    return Check([=](const DialogRecord& r) {
      EXPECT_EQ(r.Control(CALIB_ENTRY).visible, visible);
      EXPECT_EQ(r.Control(CALIB_ENTRY_FRAME).visible, visible);
      EXPECT_EQ(r.Control(CALIB_ENTRY_LABEL).visible, visible);
    });
  }
  static DialogAction EntryHolds(std::string text) {
    return Check([=](const DialogRecord& r) { EXPECT_EQ(r.Control(CALIB_ENTRY).text, text); });
  }
};

TEST_F(WizardTest, AzimuthPathsDeriveTheSecondEnd) {
  struct Case {
    const char* name;
    std::uint16_t button;  // 4006 Right or 4005 Left
    const char* entered;
    std::int16_t deg_rt, deg_lf;
  } cases[] = {
      {"right 359", CALIB_SECOND_BUTTON, "359", 359, 0},
      {"right 180", CALIB_SECOND_BUTTON, "180", 180, 181},
      {"right 400 wraps once", CALIB_SECOND_BUTTON, "400", 400, 41},
      {"right 719 wraps once only", CALIB_SECOND_BUTTON, "719", 719, 360},
      {"left 0", CALIB_FIRST_BUTTON, "0", 359, 0},
      {"left 90", CALIB_FIRST_BUTTON, "90", 89, 90},
      {"left -10", CALIB_FIRST_BUTTON, "-10", 349, -10},
      {"left abc is 0", CALIB_FIRST_BUTTON, "abc", 359, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const bool right = c.button == CALIB_SECOND_BUTTON;
    const std::uint16_t variant = right ? 0 : CALIB_VARIANT_OFFSET;
    d.calibration = Calibration{};
    d.calibration.AzimDegLf = 11;
    d.calibration.AzimDegRt = 22;
    const std::int16_t result = Run({
        Showing(10000, true, "Left", "Right"),
        EntryVisible(false),
        Click(c.button),
        Showing(10001 + variant, false),
        EntryVisible(true),
        EntryHolds(right ? "22" : "11"),  // the end's current degrees
        Sampled(250, 3),
        Type(CALIB_ENTRY, c.entered),
        Click(IDOK),
        Showing(10002 + variant, false),
        EntryVisible(false),
        Sampled(17, 4),
        Click(IDOK),
        Showing(10003, true, "Down", "Up"),
        EntryVisible(false),
        Click(IDCANCEL),
    });
    EXPECT_EQ(result, 2);
    EXPECT_EQ(d.calibration.AzimDegRt, c.deg_rt);
    EXPECT_EQ(d.calibration.AzimDegLf, c.deg_lf);
    // The first end's count is the one sampled at its OK, the second end's
    // the one after the full turn.
    EXPECT_EQ(d.calibration.AzimDecRt, right ? 250 : 17);
    EXPECT_EQ(d.calibration.AzimDecLf, right ? 17 : 250);
    EXPECT_EQ(d.setup.AzimChoice, right ? AzimuthChoice::kRight : AzimuthChoice::kLeft);
    // Cancel: the points are live, the file untouched.
    EXPECT_THAT(Writes(), IsEmpty());
  }
}

TEST_F(WizardTest, ElevationPathsTakeBothEnds) {
  struct Case {
    const char* name;
    std::uint16_t button;  // 4006 Up or 4005 Down
    const char *first, *second;
    std::int16_t deg_up, dec_up, deg_dn, dec_dn;
  } cases[] = {
      {"up", CALIB_SECOND_BUTTON, "90", "-2", 90, 240, -2, 10},
      {"down", CALIB_FIRST_BUTTON, "-3", "180", 180, 10, -3, 240},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const bool up = c.button == CALIB_SECOND_BUTTON;
    const std::uint16_t variant = up ? 0 : CALIB_VARIANT_OFFSET;
    d.calibration = Calibration{};
    d.calibration.ElevDegDn = 5;
    d.calibration.ElevDegUp = 85;
    const std::int16_t result = Run({
        Click(CALIB_SECOND_BUTTON),
        Click(IDOK),
        Click(IDOK),  // azimuth, Right path
        Click(c.button),
        Showing(10004 + variant, false),
        EntryVisible(true),
        EntryHolds(up ? "85" : "5"),
        Sampled(0, 240),
        Type(CALIB_ENTRY, c.first),
        Click(IDOK),
        Showing(10005 + variant, false),
        EntryVisible(true),
        // The entry now offers the other end's current degrees.
        EntryHolds(up ? "5" : "85"),
        Sampled(0, 10),
        Type(CALIB_ENTRY, c.second),
        Click(IDOK),
    });
    EXPECT_EQ(result, 1);
    EXPECT_EQ(d.calibration.ElevDegUp, c.deg_up);
    EXPECT_EQ(d.calibration.ElevDecUp, c.dec_up);
    EXPECT_EQ(d.calibration.ElevDegDn, c.deg_dn);
    EXPECT_EQ(d.calibration.ElevDecDn, c.dec_dn);
    EXPECT_EQ(d.setup.ElevChoice, up ? ElevationChoice::kUp : ElevationChoice::kDown);
    // Finishing saves the thirteen calibration and park keys, nothing else.
    using W = std::vector<std::string>;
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
    profile.calls.clear();
    // The finishing OK stops the timer before ending the dialog.
    EXPECT_THAT(Wizard().timers_killed, ElementsAre(1));
    EXPECT_THAT(Wizard().timers_at_end, IsEmpty());
  }
}

TEST_F(WizardTest, OkWhileWaitingForADirectionKeepsTheRememberedOne) {
  d.setup.AzimChoice = AzimuthChoice::kLeft;
  d.setup.ElevChoice = ElevationChoice::kDown;
  d.calibration.AzimDegLf = 11;
  d.calibration.ElevDegDn = 5;
  Run({Type(CALIB_ENTRY, "77"),
       Click(IDOK),  // no choice: the Right text, the entry as typed
       Showing(10001, false), EntryHolds("77"),
       Click(IDOK),  // stores by the remembered Left choice
       Showing(10012, false), Click(IDOK),
       Click(IDOK),                              // elevation: no choice, remembered Down
       Showing(10004, false), EntryHolds("77"),  // not refilled
       Click(IDCANCEL)});
  EXPECT_EQ(d.calibration.AzimDegLf, 77);
  EXPECT_EQ(d.setup.AzimChoice, AzimuthChoice::kLeft);
  EXPECT_EQ(d.setup.ElevChoice, ElevationChoice::kDown);
}

TEST_F(WizardTest, ChoicesAreRememberedAcrossRuns) {
  EXPECT_EQ(d.setup.AzimChoice, AzimuthChoice::kRight);
  EXPECT_EQ(d.setup.ElevChoice, ElevationChoice::kUp);
  Run({Click(CALIB_FIRST_BUTTON), Click(IDCANCEL)});
  // The next run starts over at the first text, Left and Right, and an OK
  // there goes on with Left.
  Run({Showing(10000, true, "Left", "Right"), Click(IDOK), Type(CALIB_ENTRY, "45"), Click(IDOK),
       Click(IDCANCEL)});
  EXPECT_EQ(d.calibration.AzimDegLf, 45);
}

TEST_F(WizardTest, CtrlCancelOpensTheAdvancedDialogWithLivePoints) {
  dialogs.Script(DIALOG_ADVANCED_CALIBRATION,
                 {Check([](const DialogRecord& r) {
                    EXPECT_EQ(r.Control(ADV_AZIM_DEG_RT).text, "100");  // taken this run
                    EXPECT_EQ(r.Control(ADV_AZIM_DEC_RT).text, "240");
                    EXPECT_EQ(r.Control(ADV_AZIM_DEG_LF).text, "180");  // default, unchanged
                  }),
                  Type(ADV_ELEV_DEG_UP, "88"), Click(IDOK)});
  const std::int16_t result =
      Run({Click(CALIB_SECOND_BUTTON), Sampled(240, 0), Type(CALIB_ENTRY, "100"), Click(IDOK),
           Ctrl(true), Click(IDCANCEL)});
  EXPECT_EQ(result, 2);
  EXPECT_EQ(dialogs.Last(DIALOG_ADVANCED_CALIBRATION).owner, Wizard().handle);
  EXPECT_EQ(dialogs.Last(DIALOG_ADVANCED_CALIBRATION).result, 1);
  EXPECT_EQ(d.calibration.ElevDegUp, 88);
  EXPECT_EQ(d.calibration.AzimDegRt, 100);
  EXPECT_THAT(Wizard().timers_at_end, IsEmpty());
}

TEST_F(WizardTest, CancelWithoutCtrlOpensNothing) {
  Run({Ctrl(false), Click(IDCANCEL)});
  EXPECT_EQ(dialogs.Openings(DIALOG_ADVANCED_CALIBRATION), 0);
  EXPECT_THAT(Wizard().timers_killed, ElementsAre(1));
}

TEST_F(WizardTest, StepTextFailuresShowTheirMessage) {
  struct Case {
    const char* name;
    void (ScriptedDialogs::*fail)(std::uint16_t);
    std::uint16_t id;
    const char* message;
    std::vector<DialogAction> script;
    std::uint16_t step;
    std::string text;  // the field keeps the text before the failure
  };
  std::vector<Case> cases = {
      {"find",
       &ScriptedDialogs::FailFindResource,
       10000,
       "Cannot Find Resource",
       {Showing(0, true, "Left", "Right"), Click(IDCANCEL)},
       10000,
       ""},
      {"load",
       &ScriptedDialogs::FailLoadResource,
       10011,
       "Cannot Load Resource",
       {Click(CALIB_FIRST_BUTTON), Click(IDCANCEL)},
       10001,
       Shown(10000)},
      {"lock",
       &ScriptedDialogs::FailLockResource,
       10003,
       "Cannot Lock Resource",
       {Click(CALIB_SECOND_BUTTON), Click(IDOK), Click(IDOK), Click(IDCANCEL)},
       10003,
       Shown(10002)},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedDialogs fresh;
    d.platform.dialogs = &fresh;
    (fresh.*c.fail)(c.id);
    const std::uint16_t library = fresh.LoadLibrary("bwcc.dll");
    fresh.Script(DIALOG_CALIBRATION, c.script);
    // The failed step's button changes are in force; the text is not.
    EXPECT_EQ(RunDriverDialog(d, DIALOG_CALIBRATION, kOwner, CalibDlgProc), 2);
    fresh.FreeLibrary(library);
    ASSERT_EQ(fresh.message_boxes().size(), 1u);
    const MessageBoxRecord& box = fresh.message_boxes()[0];
    EXPECT_EQ(box.text, c.message);
    EXPECT_EQ(box.owner, fresh.Last(DIALOG_CALIBRATION).handle);
    EXPECT_TRUE(box.default_caption);
    EXPECT_EQ(box.style, 0x30);
    EXPECT_EQ(d.setup.CurrentStep, c.step);
    EXPECT_EQ(fresh.Last(DIALOG_CALIBRATION).Control(CALIB_TEXT).text, c.text);
    EXPECT_EQ(fresh.live_resources(), 0);  // a lock failure still frees
    EXPECT_THAT(fresh.errors(), IsEmpty());
    d.platform.dialogs = &dialogs;
  }
}

TEST_F(WizardTest, FirstTextFillsItsResourceAndLosesItsLastCharacter) {
  Run({Click(IDCANCEL)});
  const RawResource& first = kCalibrationTexts[0];
  ASSERT_EQ(first.id, 10000);
  EXPECT_EQ(first.data[first.size - 1], ' ');
  const std::string full(first.data, first.size);
  EXPECT_EQ(full.find('\0'), std::string::npos);
  EXPECT_EQ(Wizard().Control(CALIB_TEXT).text, full.substr(0, full.size() - 1));
  EXPECT_THAT(dialogs.resource_log(),
              ElementsAre("find 10000", "load 10000", "lock 10000", "unlock 10000", "free 10000"));
}

TEST_F(WizardTest, ReadoutsShowTheSampledCountsFourTimesASecond) {
  Run({Check([](const DialogRecord& r) { EXPECT_EQ(r.live_timers.at(1), 250); }), Sampled(-7, 255),
       Tick(), Check([](const DialogRecord& r) {
         EXPECT_EQ(r.Control(CALIB_AZIM_READOUT).text, "-7");
         EXPECT_EQ(r.Control(CALIB_ELEV_READOUT).text, "255");
       }),
       Click(IDCANCEL)});
}

TEST_F(WizardTest, ProcedureResults) {
  Run({Tick(), Send(0x0200, 0, 0), Type(CALIB_ENTRY, "1"), Send(WM_COMMAND, 777, 0),
       Click(IDCANCEL)});
  std::vector<std::int16_t> results;
  for (const ProcedureCall& c : Wizard().calls) results.push_back(c.result);
  EXPECT_EQ(results, (std::vector<std::int16_t>{1, 1, 0, 1, 1, 1}));
}

class AdvancedCalibrationTest : public SetupTest {};

TEST_F(AdvancedCalibrationTest, ShowsAndStoresTheEightPoints) {
  d.calibration.AzimDecLf = 20;
  d.calibration.AzimDegLf = 180;
  d.calibration.AzimDecRt = 230;
  d.calibration.AzimDegRt = 179;
  d.calibration.ElevDecDn = 12;
  d.calibration.ElevDegDn = -3;
  d.calibration.ElevDecUp = 200;
  d.calibration.ElevDegUp = 90;
  const std::int16_t result = RunDirect(
      DIALOG_ADVANCED_CALIBRATION, AdvCalibDlgProc,
      {Check([](const DialogRecord& r) {
         const std::pair<std::uint16_t, const char*> shown[] = {
             {5001, "20"}, {5002, "180"}, {5003, "230"}, {5004, "179"},
             {5005, "12"}, {5006, "-3"},  {5007, "200"}, {5008, "90"}};
         for (const auto& [id, text] : shown) EXPECT_EQ(r.Control(id).text, text) << id;
       }),
       Type(5001, "1"), Type(5002, "-2"), Type(5003, "abc"), Type(5004, "4"), Type(5005, "5"),
       Type(5006, "6"), Type(5007, ""), Type(5008, "32767"), Click(IDOK)});
  EXPECT_EQ(result, 1);
  EXPECT_EQ(d.calibration.AzimDecLf, 1);
  EXPECT_EQ(d.calibration.AzimDegLf, -2);
  EXPECT_EQ(d.calibration.AzimDecRt, 0);
  EXPECT_EQ(d.calibration.AzimDegRt, 4);
  EXPECT_EQ(d.calibration.ElevDecDn, 5);
  EXPECT_EQ(d.calibration.ElevDegDn, 6);
  EXPECT_EQ(d.calibration.ElevDecUp, 0);
  EXPECT_EQ(d.calibration.ElevDegUp, 32767);
  // The rest of the record is not the dialog's.
  EXPECT_EQ(d.calibration.ParkAzim, 270);
  // Saved in key order: AzimDegLf, AzimDecLf, AzimDegRt, AzimDecRt, the dead
  // band, the elevation points, the dead band, the park keys.
  const std::vector<std::string> saved = {"-2",    "1", "4", "0",  "3",   "6", "5",
                                          "32767", "0", "2", "30", "270", "0"};
  std::vector<std::string> written;
  for (const auto& w : Writes()) written.push_back(w[2]);
  EXPECT_EQ(written, saved);
  EXPECT_EQ(d.calibration.AzimSkew, 0);
}

TEST_F(AdvancedCalibrationTest, CancelStoresNothing) {
  EXPECT_EQ(RunDirect(DIALOG_ADVANCED_CALIBRATION, AdvCalibDlgProc,
                      {Type(5001, "99"), Send(WM_TIMER, 1, 0), Send(WM_COMMAND, 1234, 0),
                       Click(IDCANCEL)}),
            2);
  EXPECT_EQ(d.calibration.AzimDecLf, 0);
  EXPECT_THAT(Writes(), IsEmpty());
  std::vector<std::int16_t> results;
  for (const ProcedureCall& c : dialogs.Last(DIALOG_ADVANCED_CALIBRATION).calls) {
    results.push_back(c.result);
  }
  EXPECT_EQ(results, (std::vector<std::int16_t>{1, 1, 0, 1, 1}));
}

// A gate that records the calibration points each time it is taken and
// released, to show that the dialogs change them only while it is held.
class SnapshotGate final : public InterruptGate {
 public:
  explicit SnapshotGate(const Calibration& cal) : cal_(cal) {}
  void Disable() override {
    if (depth_++ == 0) taken_.push_back(Points());
  }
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

TEST_F(WizardTest, PointsChangeOnlyUnderTheGate) {
  SnapshotGate gate(d.calibration);
  d.platform.gate = &gate;
  const std::vector<std::int16_t> before = gate.Points();
  dialogs.Script(DIALOG_ADVANCED_CALIBRATION, {Type(5001, "3"), Type(5008, "70"), Click(IDOK)});
  Run({Click(CALIB_FIRST_BUTTON), Sampled(200, 0), Type(CALIB_ENTRY, "10"), Click(IDOK),
       Sampled(30, 0), Click(IDOK), Click(CALIB_SECOND_BUTTON), Sampled(0, 220),
       Type(CALIB_ENTRY, "90"), Click(IDOK), Sampled(0, 9), Type(CALIB_ENTRY, "0"), Ctrl(true),
       Click(IDCANCEL)});
  d.platform.gate = &clock;
  ASSERT_EQ(gate.taken().size(), gate.released().size());
  ASSERT_FALSE(gate.taken().empty());
  // Between one release and the next take nothing moved.
  EXPECT_EQ(gate.taken().front(), before);
  for (std::size_t i = 1; i < gate.taken().size(); ++i) {
    EXPECT_EQ(gate.taken()[i], gate.released()[i - 1]) << i;
  }
  EXPECT_EQ(gate.released().back(), gate.Points());
  EXPECT_NE(gate.Points(), before);
}

// The whole wizard against the running rotor tick: the readouts and the
// stored counts are what the tick sampled, and the next enable converts with
// the new points.
TEST_F(SetupTest, WizardCalibratesTheRunningRotor) {
  FakeRotorBoard board(&clock);
  Platform p = MakePlatform();
  p.ports = &board;
  Driver drv(p);
  LibraryInit(drv, 1);
  DriverProc(drv, 1, 1, DRV_ENABLE, 0, 0);
  auto turn = [&](std::uint8_t azimuth, std::uint8_t elevation) {
    return Check([&board, this, azimuth, elevation](const DialogRecord&) {
      board.azimuth = azimuth;
      board.elevation = elevation;
      clock.Advance(1000);  // one idle tick samples them
    });
  };
  const std::uint16_t library = dialogs.LoadLibrary("bwcc.dll");
  dialogs.Script(
      DIALOG_CALIBRATION,
      {Click(CALIB_SECOND_BUTTON), turn(230, 0), Tick(),
       Check([](const DialogRecord& r) { EXPECT_EQ(r.Control(CALIB_AZIM_READOUT).text, "230"); }),
       Type(CALIB_ENTRY, "179"), Click(IDOK), turn(20, 0), Click(IDOK), Click(CALIB_SECOND_BUTTON),
       turn(20, 200), Type(CALIB_ENTRY, "90"), Click(IDOK), turn(20, 12), Type(CALIB_ENTRY, "0"),
       Click(IDOK)});
  EXPECT_EQ(RunDriverDialog(drv, DIALOG_CALIBRATION, kOwner, CalibDlgProc), 1);
  dialogs.FreeLibrary(library);
  // The calibrated rotor of the conversion examples: Left 20 at 180 degrees,
  // Right 230 at 179, Down 12 at 0, Up 200 at 90.
  EXPECT_EQ(drv.calibration.AzimDecRt, 230);
  EXPECT_EQ(drv.calibration.AzimDegRt, 179);
  EXPECT_EQ(drv.calibration.AzimDecLf, 20);
  EXPECT_EQ(drv.calibration.AzimDegLf, 180);
  EXPECT_EQ(drv.calibration.ElevDecUp, 200);
  EXPECT_EQ(drv.calibration.ElevDecDn, 12);
  DriverProc(drv, 1, 1, DRV_DISABLE, 0, 0);
  DriverProc(drv, 1, 1, DRV_ENABLE, 0, 0);
  board.azimuth = 125;
  board.elevation = 106;
  clock.Advance(1000);
  std::int16_t azimuth = 0;
  std::int16_t elevation = 0;
  GetRotorPosition(drv, 0, &azimuth, &elevation);
  EXPECT_EQ(azimuth, 359);
  EXPECT_EQ(elevation, 45);
  DriverProc(drv, 1, 1, DRV_DISABLE, 0, 0);
  EXPECT_EQ(*store.Find("ZLM Setup", "AzimDecRt"), "230");
}

}  // namespace
}  // namespace zazo::testing
