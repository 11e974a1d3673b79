/*
 * Runs small lambda procedures under a ScriptedDialogs and checks both what the procedures receive
 * and what the fake records. Each test makes its own fake over the constant module below; where a
 * dialog should play, its script is queued before DialogBox, and the record is read once that call
 * has returned. Procedures call back into the fake while it is delivering a message to them, so
 * the whole exchange happens inside DialogBox. Errors are compared last: one test expects three,
 * the others none.
 */
#include "support/scripted_dialogs.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>

namespace zazo::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// A tiny module: dialog 7 uses a custom-control class, dialog 8 only the
// standard ones, and two raw texts.
constexpr ControlTemplate kControls[] = {
    {kIdOk, ControlKind::kDefaultPushButton, "BorBtn", "", 0, 0, 10, 10, kTabStop},
    {kIdCancel, ControlKind::kPushButton, "BorBtn", "", 0, 0, 10, 10, kTabStop},
    {10, ControlKind::kDropDownList, "combobox", "", 0, 0, 10, 10, kTabStop},
    {11, ControlKind::kEdit, "edit", "", 0, 0, 10, 10, kTabStop},
    {21, ControlKind::kRadioButton, "BorRadio", "a", 0, 0, 10, 10, kTabStop},
    {22, ControlKind::kRadioButton, "BorRadio", "b", 0, 0, 10, 10, 0},
    {23, ControlKind::kRadioButton, "BorRadio", "c", 0, 0, 10, 10, 0},
    {kNoControlId, ControlKind::kStaticLeft, "static", "label", 0, 0, 10, 10, 0},
};
// Dialog 8 can be played without a LoadLibrary call, which the script-mistake test relies on.
constexpr ControlTemplate kPlainControls[] = {
    {kIdOk, ControlKind::kDefaultPushButton, "button", "OK", 0, 0, 10, 10, kTabStop},
};
constexpr DialogTemplate kDialogs[] = {
    {7, "bordlg", "Seven", "MS Sans Serif", 8, 0, 0, 100, 100, kDialogCaption, kControls},
    {8, "", "Eight", "MS Sans Serif", 8, 0, 0, 100, 100, kDialogCaption, kPlainControls},
};
constexpr char kText1[] = "one";
// sizeof counts the terminating NUL, so "one" is a resource of 4 bytes.
constexpr RawResource kRaw[] = {{1, kRtRcData, kText1, sizeof kText1}};
constexpr ResourceModule kModule{kDialogs, kRaw};

// A procedure given as a lambda.
class LambdaProc final : public DialogProcedure {
 public:
  using Fn =
      std::function<std::int16_t(std::uint16_t, std::uint16_t, std::uint16_t, std::intptr_t)>;
  explicit LambdaProc(Fn fn) : fn_(std::move(fn)) {}
  std::int16_t Call(std::uint16_t dialog, std::uint16_t message, std::uint16_t wparam,
                    std::intptr_t lparam) override {
    return fn_(dialog, message, wparam, lparam);
  }

 private:
  Fn fn_;
};

// The order of the script matters: the selection needs the entries added at kWmInitDialog, and the
// tick needs both the timer set there and the number typed before it.
TEST(ScriptedDialogs, PlaysTheScriptAndRecordsControls) {
  ScriptedDialogs fake;
  // Without a loaded library, dialog 7 would fail to open; results below 32 are failure codes.
  ASSERT_GE(fake.LoadLibrary("bwcc.dll"), 32);
  fake.Script(7, {Select(10, 1), Type(11, "42"), Click(22), Tick(), Click(kIdOk)});
  std::vector<std::uint16_t> commands;
  LambdaProc proc([&](std::uint16_t dlg, std::uint16_t msg, std::uint16_t wparam,
                      std::intptr_t lparam) -> std::int16_t {
    if (msg == kWmInitDialog) {
      fake.SendDlgItemMessage(dlg, 10, kCbAddString, 0, reinterpret_cast<std::intptr_t>("x"));
      // "y" becomes entry 1, the one Select(10, 1) picks.
      fake.SendDlgItemMessage(dlg, 10, kCbAddString, 0, reinterpret_cast<std::intptr_t>("y"));
      fake.SetTimer(dlg, 1, 1000);
      return 1;
    }
    if (msg == kWmTimer) {
      // The tick comes after Type(11, "42"), so this reads 42 and writes 43.
      fake.SetDlgItemInt(dlg, 11, fake.GetDlgItemInt(dlg, 11) + 1);
      return 1;
    }
    if (msg != kWmCommand) return 0;
    commands.push_back(wparam);
    // Click only sends the command; the procedure itself moves the mark, and naming the range 21
    // to 23 leaves the other two buttons clear.
    if (wparam == 22) fake.CheckRadioButton(dlg, 21, 23, 22);
    if (wparam == 10) {
      EXPECT_EQ(CommandNotification(lparam), kCbnSelChange);
    }
    if (wparam == kIdOk) fake.EndDialog(dlg, 5);
    return 1;
  });
  EXPECT_EQ(fake.DialogBox(kModule, 7, 0x77, proc), 5);
  const DialogRecord& r = fake.Last(7);
  EXPECT_EQ(r.owner, 0x77);
  EXPECT_EQ(r.Control(10).selection, 1);
  EXPECT_EQ(r.Control(11).text, "43");
  EXPECT_EQ(r.Control(21).check, 0);
  EXPECT_EQ(r.Control(22).check, 1);
  EXPECT_EQ(r.Control(23).check, 0);
  // Control 11 appears once although its text changes twice: SetDlgItemInt in the timer branch
  // sends no kWmCommand.
  EXPECT_THAT(commands, ElementsAre(10, 11, 22, kIdOk));
  EXPECT_EQ(r.timers_at_end.count(1), 1u);  // still live when the dialog ended
  EXPECT_THAT(r.live_timers, IsEmpty());    // and gone with the window
  EXPECT_THAT(fake.errors(), IsEmpty());
}

TEST(ScriptedDialogs, CustomControlDialogsNeedTheLibrary) {
  ScriptedDialogs fake;
  LambdaProc proc(
      [](std::uint16_t, std::uint16_t, std::uint16_t, std::intptr_t) { return std::int16_t{0}; });
  // No script is queued, yet no error is expected at the end: an opening that fails at creation
  // returns -1 without being counted as a script mistake.
  EXPECT_EQ(fake.DialogBox(kModule, 7, 0, proc), -1);
  fake.FailLibraryLoad(2);
  EXPECT_EQ(fake.LoadLibrary("bwcc.dll"), 2);
  EXPECT_EQ(fake.DialogBox(kModule, 7, 0, proc), -1);
  EXPECT_EQ(fake.DialogBox(kModule, 99, 0, proc), -1);  // no such template
  fake.FailDialogCreate(8);
  EXPECT_EQ(fake.DialogBox(kModule, 8, 0, proc), -1);
  // Both failed openings of dialog 7 count; those of 99 and 8 are kept apart by template.
  EXPECT_EQ(fake.Openings(7), 2);
  EXPECT_THAT(fake.errors(), IsEmpty());
}

TEST(ScriptedDialogs, ReportsScriptMistakes) {
  ScriptedDialogs fake;
  LambdaProc ignore_all(
      [](std::uint16_t, std::uint16_t, std::uint16_t, std::intptr_t) { return std::int16_t{0}; });
  EXPECT_EQ(fake.DialogBox(kModule, 8, 0, ignore_all), -1);  // no script
  fake.Script(8, {Click(kIdOk), Tick()});
  EXPECT_EQ(fake.DialogBox(kModule, 8, 0, ignore_all), -1);  // never ends; no timer to tick
  // One error for the opening without a script, one for the tick without a timer, and one for the
  // script running out before EndDialog. The ignored click adds none.
  EXPECT_EQ(fake.errors().size(), 3u);
}

TEST(ScriptedDialogs, ResourcesAreWritableCopiesAndFailuresAreModelled) {
  ScriptedDialogs fake;
  const std::uint16_t found = fake.FindResource(kModule, 1, kRtRcData);
  ASSERT_NE(found, 0);
  EXPECT_EQ(fake.SizeofResource(kModule, found), 4u);
  const std::uint16_t loaded = fake.LoadResource(kModule, found);
  char* bytes = fake.LockResource(loaded);
  ASSERT_NE(bytes, nullptr);
  bytes[0] = 'O';
  EXPECT_EQ(kText1[0], 'o');  // the module's data is untouched
  fake.GlobalUnlock(loaded);
  fake.FreeResource(loaded);
  EXPECT_EQ(fake.live_resources(), 0);

  // A missing resource gives 0 and a "failed" log entry, not an entry in errors().
  EXPECT_EQ(fake.FindResource(kModule, 2, kRtRcData), 0);
  // Only the lock step fails for this resource, so find and load still succeed and the loaded copy
  // must still be freed, with no unlock in between.
  fake.FailLockResource(1);
  const std::uint16_t again = fake.LoadResource(kModule, fake.FindResource(kModule, 1, kRtRcData));
  EXPECT_EQ(fake.LockResource(again), nullptr);
  fake.FreeResource(again);
  EXPECT_THAT(fake.resource_log(),
              ElementsAre("find 1", "load 1", "lock 1", "unlock 1", "free 1", "find 2 failed",
                          "find 1", "load 1", "lock 1 failed", "free 1"));
  EXPECT_THAT(fake.errors(), IsEmpty());
}

TEST(ScriptedDialogs, NestedDialogsRunInsideTheActionThatOpensThem) {
  ScriptedDialogs fake;
  ASSERT_GE(fake.LoadLibrary("bwcc.dll"), 32);
  std::vector<std::string> trace;
  LambdaProc inner([&](std::uint16_t dlg, std::uint16_t msg, std::uint16_t wparam,
                       std::intptr_t) -> std::int16_t {
    if (msg == kWmInitDialog) trace.push_back("inner init");
    if (msg == kWmCommand && wparam == kIdOk) fake.EndDialog(dlg, 1);
    return 1;
  });
  LambdaProc outer([&](std::uint16_t dlg, std::uint16_t msg, std::uint16_t wparam,
                       std::intptr_t) -> std::int16_t {
    if (msg == kWmInitDialog) fake.SetTimer(dlg, 1, 1000);
    if (msg == kWmTimer) trace.push_back("outer tick");
    if (msg == kWmCommand && wparam == 22) {
      // The nested DialogBox runs to its end while the argument is being built, so whatever the
      // inner script traces lands before this entry.
      trace.push_back("inner returned " + std::to_string(fake.DialogBox(kModule, 8, dlg, inner)));
    }
    if (msg == kWmCommand && wparam == kIdCancel) fake.EndDialog(dlg, 2);
    return 1;
  });
  fake.Script(7, {Click(22), Close()});
  // Tick(7) names the outer dialog's template because dialog 8 is innermost at that point and has
  // no timer of its own.
  fake.Script(8, {Tick(7), Click(kIdOk)});
  EXPECT_EQ(fake.DialogBox(kModule, 7, 0, outer), 2);
  EXPECT_THAT(trace, ElementsAre("inner init", "outer tick", "inner returned 1"));
  EXPECT_EQ(fake.Last(8).owner, fake.Last(7).handle);
  EXPECT_THAT(fake.errors(), IsEmpty());
}

}  // namespace
}  // namespace zazo::testing
