/*
 * Runs dialogs through WebDialogs on one thread, with no browser and no real clock. A test queues
 * steps on the scripted loop, then calls DialogBox or MessageBox, which blocks and pulls those
 * steps through RunOne until something ends the dialog. Steps play the page (events passed to
 * Deliver), the clock (timers fired by hand) or an observer that inspects the open frames. A
 * dialog procedure built from a lambda records the messages it gets and usually ends the dialog
 * itself. Everything must therefore be queued before the blocking call, and what is checked after
 * it is the result, the recorded calls and whatever is left in the loop.
 */
#include "host/web/web_dialogs.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <map>

namespace zazo::web {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// The host loop as a script: each RunOne runs the next queued step (a page
// event, a timer firing); an empty script is a stopped loop.
class ScriptedLoop final : public ModalLoop {
 public:
  // Steps run in the order queued, whichever dialog is waiting at the time. A nested dialog takes
  // its steps from the same queue as the outer one.
  void Then(std::function<void()> step) { steps_.push_back(std::move(step)); }
  bool RunOne() override {
    if (steps_.empty()) return false;
    // The step leaves the queue before it runs, because it may open a nested dialog that calls
    // RunOne again. Left at the front, it would be run a second time by that inner call.
    auto step = std::move(steps_.front());
    steps_.pop_front();
    step();
    return true;
  }
  std::uint32_t StartTimer(std::uint32_t period_ms, std::function<void()> fire) override {
    // Ids count up from 1 and are not reused after a cancel, so a late cancel of an old id cannot
    // remove a newer timer.
    const std::uint32_t id = next_++;
    timers_[id] = {period_ms, std::move(fire)};
    return id;
  }
  // Cancelling an id that is no longer in the map does nothing.
  void CancelTimer(std::uint32_t timer) override { timers_.erase(timer); }

  // Fires every live timer of that period once.
  void Fire(std::uint32_t period_ms) {
    // The callbacks are copied out first, since one of them may start or cancel a timer and so
    // change the map during the walk. A timer cancelled by an earlier callback of the same round
    // still fires in that round.
    std::vector<std::function<void()>> due;
    for (auto& [id, t] : timers_) {
      if (t.first == period_ms) due.push_back(t.second);
    }
    for (auto& f : due) f();
  }
  // Read after a dialog has ended, this count shows whether its timers were released; pending
  // likewise shows whether the whole script was used.
  std::size_t live_timers() const { return timers_.size(); }
  std::size_t pending() const { return steps_.size(); }

 private:
  std::deque<std::function<void()>> steps_;
  std::map<std::uint32_t, std::pair<std::uint32_t, std::function<void()>>> timers_;
  std::uint32_t next_ = 1;
};

// One recorded call without its dialog handle. For kWmCommand, wparam is the control id and lparam
// carries the control's window in its low word plus the notification, or 0 when the close box was
// used.
struct Call {
  std::uint16_t message;
  std::uint16_t wparam;
  std::intptr_t lparam;
};

// A dialog procedure made of a lambda; records every call.
class TestProc final : public DialogProcedure {
 public:
  using Fn = std::function<std::int16_t(std::uint16_t dialog, std::uint16_t message,
                                        std::uint16_t wparam, std::intptr_t lparam)>;
  explicit TestProc(Fn fn) : fn_(std::move(fn)) {}
  std::int16_t Call(std::uint16_t dialog, std::uint16_t message, std::uint16_t wparam,
                    std::intptr_t lparam) override {
    // The call is recorded before the lambda runs, so a message that opens a nested dialog is
    // already in the list while that dialog is open.
    calls.push_back({message, wparam, lparam});
    // Keeps the handle from the latest kWmInitDialog; opening the same procedure again overwrites
    // it.
    if (message == kWmInitDialog) handle = dialog;
    // An empty function, as from TestProc(nullptr), answers each message with 1 and never ends the
    // dialog by itself.
    return fn_ ? fn_(dialog, message, wparam, lparam) : 1;
  }
  // The word struct is needed here because the method named Call hides the type of the same name
  // inside this class.
  std::vector<struct Call> Commands() const {
    std::vector<struct Call> out;
    for (const auto& c : calls) {
      if (c.message == kWmCommand) out.push_back(c);
    }
    return out;
  }
  std::vector<struct Call> calls;
  std::uint16_t handle = 0;

 private:
  Fn fn_;
};

// The tests address these controls by number: 10 is the edit, 11 the list, 20 to 22 the radio
// group, 30 the check box, 40 a static and 50 the button that opens the inner dialog. The "Value:"
// label has kNoControlId, which a page event must not be able to address.
constexpr ControlTemplate kMainControls[] = {
    {kIdOk, ControlKind::kDefaultPushButton, "BorBtn", "", 10, 80, 37, 25, kTabStop},
    {kIdCancel, ControlKind::kPushButton, "BorBtn", "", 60, 80, 37, 25, kTabStop},
    {kNoControlId, ControlKind::kStaticRight, "static", "Value:", 4, 6, 30, 8, 0},
    {10, ControlKind::kEdit, "edit", "", 36, 4, 30, 12, kTabStop},
    {11, ControlKind::kDropDownList, "combobox", "", 36, 20, 60, 40, kTabStop | kVerticalScroll},
    {20, ControlKind::kRadioButton, "BorRadio", "A", 4, 40, 20, 10, kTabStop},
    {21, ControlKind::kRadioButton, "BorRadio", "B", 4, 51, 20, 10, 0},
    {22, ControlKind::kRadioButton, "BorRadio", "C", 4, 62, 20, 10, 0},
    {30, ControlKind::kCheckBox, "BorCheck", "On", 40, 40, 30, 10, kTabStop},
    {40, ControlKind::kStaticCenter, "static", "\xB0", 70, 4, 20, 8, 0},
    {50, ControlKind::kPushButton, "BorBtn", "More", 70, 60, 37, 12, kTabStop},
};
// The inner dialog has no Cancel button, yet it still receives kIdCancel as a command when it is
// abandoned.
constexpr ControlTemplate kInnerControls[] = {
    {kIdOk, ControlKind::kDefaultPushButton, "BorBtn", "", 10, 10, 37, 25, kTabStop},
};
constexpr ControlTemplate kPlainControls[] = {
    {kIdOk, ControlKind::kDefaultPushButton, "button", "OK", 10, 10, 37, 14, kTabStop},
};
// Templates 100 and 200 spell their class in different case, and both must open once the library
// is loaded. Template 300 uses the plain "button" class, so it can show what works without the
// library.
constexpr DialogTemplate kDialogs[] = {
    {100, "bordlg", "Main", "MS Sans Serif", 8, 20, 20, 120, 110,
     kDialogModalFrame | kDialogCaption, kMainControls},
    {200, "BorDlg", "Inner", "MS Sans Serif", 8, 20, 20, 60, 40, kDialogModalFrame, kInnerControls},
    {300, "", "Plain", "MS Sans Serif", 8, 20, 20, 60, 40, kDialogModalFrame, kPlainControls},
};
// Four bytes with no terminator. The trailing space is the byte that the resource test overwrites
// to turn its copy into the string "abc".
constexpr char kText[] = {'a', 'b', 'c', ' '};
constexpr RawResource kRaw[] = {{7, kRtRcData, kText, sizeof kText}};
constexpr ResourceModule kModule{kDialogs, kRaw};

// Members are built in declaration order, so loop_ and changes_ must stay above dialogs_: it is
// given the loop, and its callback writes the counter. Destruction in reverse order also keeps
// both alive until dialogs_ is gone.
class WebDialogsTest : public ::testing::Test {
 protected:
  WebDialogsTest() : dialogs_(loop_, [this] { ++changes_; }) {}

  // Valid only while a dialog or message box is open, since back() on an empty list is undefined.
  // Call it from inside a step or a procedure.
  const WebFrame& Top() const { return *dialogs_.frames().back(); }
  // Finds the control in the innermost frame only. An unknown id fails the test but still returns
  // a reference to an empty static control, so the caller's expression can finish.
  const WebControl& Control(std::uint16_t id) const {
    for (const auto& c : Top().controls) {
      if (c.source->id == id) return c;
    }
    ADD_FAILURE() << "no control " << id;
    static const WebControl none;
    return none;
  }
  // Queues a page event for the innermost dialog, expecting it to fit.
  void Page(std::function<ClientEvent()> event) {
    // The event is built when the step runs, not when it is queued. Its handle usually comes from
    // TopHandle, which has no frame to read until DialogBox has opened one, and which must name
    // whichever dialog is innermost by then.
    loop_.Then([this, event] {
      const zazo::Status delivered = dialogs_.Deliver(event());
      EXPECT_TRUE(delivered.ok()) << delivered.message();
    });
  }
  std::uint16_t TopHandle() const { return Top().handle; }

  ScriptedLoop loop_;
  int changes_ = 0;
  WebDialogs dialogs_;
};

TEST_F(WebDialogsTest, CustomClassesNeedTheirLibrary) {
  TestProc proc(nullptr);
  EXPECT_EQ(dialogs_.DialogBox(kModule, 100, 0, proc), -1);
  EXPECT_THAT(proc.calls, IsEmpty());
  // As with the Windows call, a result below 32 is an error and 32 or more is a module handle.
  EXPECT_LT(dialogs_.LoadLibrary("other.dll"), 32);
  // The name is in capitals here and in small letters in the other tests; both must be recognised.
  const std::uint16_t lib = dialogs_.LoadLibrary("BWCC.DLL");
  EXPECT_GE(lib, 32);
  EXPECT_EQ(dialogs_.DialogBox(kModule, 999, 0, proc), -1);  // no such template
  TestProc plain([&](std::uint16_t d, std::uint16_t m, std::uint16_t, std::intptr_t) {
    if (m == kWmInitDialog) dialogs_.EndDialog(d, 7);
    return std::int16_t{1};
  });
  dialogs_.FreeLibrary(lib);
  // A template of standard classes needs no library.
  EXPECT_EQ(dialogs_.DialogBox(kModule, 300, 0, plain), 7);
}

TEST_F(WebDialogsTest, InitDialogThenPageEventsAsCommands) {
  dialogs_.LoadLibrary("bwcc.dll");
  // Ctrl counts as held only during the command it came with, so the state is sampled inside the
  // procedure and checked afterwards.
  std::int16_t ctrl_state = 0;
  TestProc proc([&](std::uint16_t d, std::uint16_t m, std::uint16_t w, std::intptr_t) {
    if (m == kWmInitDialog) {
      dialogs_.SendDlgItemMessage(d, 11, kCbAddString, 0,
                                  reinterpret_cast<std::intptr_t>("Port A"));
      dialogs_.SendDlgItemMessage(d, 11, kCbAddString, 0,
                                  reinterpret_cast<std::intptr_t>("Port B"));
      // The edit starts at -5 and the page replaces it with "12" before OK. The result 12 thus
      // proves that the page's text reached the procedure.
      dialogs_.SetDlgItemInt(d, 10, -5);
    }
    if (m == kWmCommand && w == 30) ctrl_state = dialogs_.GetKeyState(kVkControl);
    if (m == kWmCommand && w == kIdOk) dialogs_.EndDialog(d, dialogs_.GetDlgItemInt(d, 10));
    return std::int16_t{1};
  });
  Page([&] { return TextEvent{TopHandle(), 10, "12"}; });
  Page([&] { return SelectEvent{TopHandle(), 11, 1}; });
  Page([&] { return CommandEvent{TopHandle(), 30, true}; });
  // This step runs between page events, while the dialog is still open, because the frame and its
  // controls can no longer be read through Top after DialogBox returns.
  loop_.Then([&] {
    EXPECT_EQ(Control(10).text, "12");
    EXPECT_EQ(Control(11).selection, 1);
    // Plain check box: pressing it does not mark it; the procedure would.
    EXPECT_EQ(Control(30).check, 0);
    EXPECT_EQ(Control(40).text, "\xB0");
  });
  Page([&] { return CommandEvent{TopHandle(), kIdOk, false}; });

  EXPECT_EQ(dialogs_.DialogBox(kModule, 100, 0, proc), 12);
  ASSERT_FALSE(proc.calls.empty());
  EXPECT_EQ(proc.calls[0].message, kWmInitDialog);
  EXPECT_NE(proc.calls[0].wparam, 0);  // the first tab stop gets the focus
  const auto commands = proc.Commands();
  // One command for each of the four page events. The list entries and the number set during
  // kWmInitDialog must not add commands of their own.
  ASSERT_EQ(commands.size(), 4u);
  EXPECT_EQ(commands[0].wparam, 10);
  EXPECT_EQ(CommandNotification(commands[0].lparam), kEnChange);
  EXPECT_EQ(commands[1].wparam, 11);
  EXPECT_EQ(CommandNotification(commands[1].lparam), kCbnSelChange);
  EXPECT_EQ(commands[2].wparam, 30);
  EXPECT_EQ(CommandNotification(commands[2].lparam), kBnClicked);
  EXPECT_NE(commands[2].lparam & 0xFFFF, 0);  // the control's window
  // The high bit of the 16-bit key state means that the key is down, which makes the value
  // negative.
  EXPECT_LT(ctrl_state, 0);
  EXPECT_EQ(dialogs_.GetKeyState(kVkControl), 0);
  EXPECT_FALSE(dialogs_.Active());
  EXPECT_GT(changes_, 0);
}

TEST_F(WebDialogsTest, HooksBracketEveryProcedureCallNestedDialogsIncluded) {
  dialogs_.LoadLibrary("bwcc.dll");
  std::vector<std::string> trace;
  // The hooks write brackets into the same trace as the procedures, so nesting can be read
  // straight from the order of the entries.
  dialogs_.set_procedure_hooks([&] { trace.push_back("("); }, [&] { trace.push_back(")"); });
  TestProc inner([&](std::uint16_t d, std::uint16_t m, std::uint16_t, std::intptr_t) {
    trace.push_back("inner " + std::to_string(m));
    // Ending the dialog during kWmInitDialog means the inner DialogBox returns without taking a
    // step, which leaves the queued OK for the outer dialog.
    if (m == kWmInitDialog) dialogs_.EndDialog(d, 1);
    return std::int16_t{1};
  });
  TestProc outer([&](std::uint16_t d, std::uint16_t m, std::uint16_t w, std::intptr_t) {
    trace.push_back("outer " + std::to_string(m));
    if (m == kWmCommand && w == 50) dialogs_.DialogBox(kModule, 200, d, inner);
    if (m == kWmCommand && w == kIdOk) dialogs_.EndDialog(d, 1);
    return std::int16_t{1};
  });
  Page([&] { return CommandEvent{TopHandle(), 50, false}; });
  Page([&] { return CommandEvent{TopHandle(), kIdOk, false}; });
  EXPECT_EQ(dialogs_.DialogBox(kModule, 100, 0, outer), 1);
  const std::string init = std::to_string(kWmInitDialog);
  const std::string command = std::to_string(kWmCommand);
  // The inner pair lies within the outer command's pair, because the inner dialog runs inside that
  // procedure call. Hooks must therefore cope with a second entry before the first exit; a simple
  // on/off flag would be cleared too early.
  EXPECT_EQ(trace,
            (std::vector<std::string>{"(", "outer " + init, ")", "(", "outer " + command, "(",
                                      "inner " + init, ")", ")", "(", "outer " + command, ")"}));
}

TEST_F(WebDialogsTest, EventsThatDoNotFitAreRefused) {
  dialogs_.LoadLibrary("bwcc.dll");
  TestProc proc([&](std::uint16_t d, std::uint16_t m, std::uint16_t w, std::intptr_t) {
    // Button 50 is hidden first so that a control which exists and is a button can still be
    // refused.
    if (m == kWmInitDialog) dialogs_.ShowWindow(dialogs_.GetDlgItem(d, 50), kSwHide);
    if (m == kWmCommand && w == kIdCancel) dialogs_.EndDialog(d, kIdCancel);
    return std::int16_t{1};
  });
  loop_.Then([&] {
    // The handle is read inside the step, when the dialog is open; adding 1000 to it below gives a
    // handle that is not the active dialog's.
    const std::uint16_t h = TopHandle();
    struct Case {
      ClientEvent event;
      const char* reason;
    };
    // Each row breaks one rule, and the exact reason is compared, so a refusal for the wrong cause
    // also fails. The message box row uses a real dialog handle, showing that an open dialog
    // cannot be answered as a message box.
    const Case cases[] = {
        {CommandEvent{h, 50, false}, "that control is hidden"},
        {CommandEvent{h, 10, false}, "that control is not a button"},
        {CommandEvent{h, 99, false}, "no such control"},
        {CommandEvent{h, kNoControlId, false}, "no such control"},
        {CommandEvent{static_cast<std::uint16_t>(h + 1000), kIdOk, false},
         "that dialog is not the active one"},
        {TextEvent{h, 11, "x"}, "that control is not an edit"},
        {SelectEvent{h, 11, 0}, "no such entry"},  // the list is empty
        {SelectEvent{h, 10, 0}, "that control is not a list"},
        {MessageBoxOk{h}, "no such message box"},
        {SetupRequest{}, "not a dialog event"},
    };
    for (const Case& c : cases) {
      // Check and Deliver must give the same answer for the same event, so a caller can test an
      // event first without getting a different verdict on delivery.
      for (const zazo::Status& s : {dialogs_.Check(c.event), dialogs_.Deliver(c.event)}) {
        EXPECT_EQ(s.code(), zazo::StatusCode::kInvalidArgument) << c.reason;
        EXPECT_EQ(s.message(), c.reason);
      }
    }
  });
  Page([&] { return CloseEvent{TopHandle()}; });
  EXPECT_EQ(dialogs_.DialogBox(kModule, 100, 0, proc), kIdCancel);
  // Only kWmInitDialog and the close box reached the procedure.
  ASSERT_EQ(proc.Commands().size(), 1u);
  EXPECT_EQ(proc.Commands()[0].wparam, kIdCancel);
  // Closing comes as kIdCancel with lparam 0, naming no control window, unlike a pressed button,
  // whose low word is not 0.
  EXPECT_EQ(proc.Commands()[0].lparam, 0);
}

TEST_F(WebDialogsTest, NestedDialogIsModalWhileOuterTimersKeepRunning) {
  dialogs_.LoadLibrary("bwcc.dll");
  int outer_ticks = 0;
  std::uint16_t outer = 0;
  TestProc inner([&](std::uint16_t d, std::uint16_t m, std::uint16_t w, std::intptr_t) {
    if (m == kWmCommand && w == kIdOk) dialogs_.EndDialog(d, 1);
    return std::int16_t{1};
  });
  TestProc proc([&](std::uint16_t d, std::uint16_t m, std::uint16_t w, std::intptr_t) {
    if (m == kWmInitDialog) {
      outer = d;
      EXPECT_NE(dialogs_.SetTimer(d, 1, 1000), 0);
    }
    if (m == kWmTimer) ++outer_ticks;
    if (m == kWmCommand && w == 50) {
      EXPECT_EQ(dialogs_.DialogBox(kModule, 200, d, inner), 1);
    }
    if (m == kWmCommand && w == kIdOk) {
      dialogs_.KillTimer(d, 1);
      dialogs_.EndDialog(d, 1);
    }
    return std::int16_t{1};
  });
  // This press opens the inner dialog from within the outer procedure, so the following steps are
  // run by the inner loop until its OK. The last two then run in the outer loop, and the second
  // kIdOk reaches the outer dialog because its handle is looked up at that moment.
  Page([&] { return CommandEvent{TopHandle(), 50, false}; });
  loop_.Then([&] {
    ASSERT_EQ(dialogs_.frames().size(), 2u);
    EXPECT_EQ(Top().owner, outer);
    // The outer dialog takes no input while the inner one is open ...
    EXPECT_FALSE(dialogs_.Check(CommandEvent{outer, kIdOk, false}).ok());
    // ... but its timer still ticks.
    loop_.Fire(1000);
  });
  Page([&] { return CommandEvent{TopHandle(), kIdOk, false}; });
  loop_.Then([&] { loop_.Fire(1000); });
  Page([&] { return CommandEvent{TopHandle(), kIdOk, false}; });

  EXPECT_EQ(dialogs_.DialogBox(kModule, 100, 0, proc), 1);
  // One tick came while the inner dialog was open and one after it closed.
  EXPECT_EQ(outer_ticks, 2);
  EXPECT_EQ(loop_.live_timers(), 0u);
  EXPECT_EQ(loop_.pending(), 0u);
}

TEST_F(WebDialogsTest, TimersEndWithTheirDialog) {
  dialogs_.LoadLibrary("bwcc.dll");
  int ticks = 0;
  TestProc proc([&](std::uint16_t d, std::uint16_t m, std::uint16_t w, std::intptr_t) {
    if (m == kWmInitDialog) dialogs_.SetTimer(d, 1, 250);
    if (m == kWmTimer) {
      // The timer message carries in wparam the id given to SetTimer, not the loop's own timer id.
      EXPECT_EQ(w, 1);
      ++ticks;
    }
    // Ending the dialog has to cancel its timer in the loop, or the callback would outlive the
    // dialog it reports to. The live timer count of 0 at the end checks this.
    if (m == kWmCommand && w == kIdCancel) dialogs_.EndDialog(d, 2);  // no KillTimer
    return std::int16_t{1};
  });
  loop_.Then([&] { loop_.Fire(250); });
  loop_.Then([&] { loop_.Fire(250); });
  Page([&] { return CloseEvent{TopHandle()}; });
  EXPECT_EQ(dialogs_.DialogBox(kModule, 100, 0, proc), 2);
  EXPECT_EQ(ticks, 2);
  EXPECT_EQ(loop_.live_timers(), 0u);
}

TEST_F(WebDialogsTest, AbandonCancelsFromTheInsideOut) {
  dialogs_.LoadLibrary("bwcc.dll");
  std::vector<std::string> order;
  // The inner procedure ignores Cancel: the service ends it anyway.
  TestProc inner([&](std::uint16_t, std::uint16_t m, std::uint16_t w, std::intptr_t) {
    if (m == kWmCommand && w == kIdCancel) order.push_back("inner cancel");
    return std::int16_t{1};
  });
  TestProc proc([&](std::uint16_t d, std::uint16_t m, std::uint16_t w, std::intptr_t) {
    if (m == kWmCommand && w == 50) {
      order.push_back("inner result " + std::to_string(dialogs_.DialogBox(kModule, 200, d, inner)));
      // Opening another dialog while abandoned fails at once.
      order.push_back("again " + std::to_string(dialogs_.DialogBox(kModule, 200, d, inner)));
    }
    if (m == kWmCommand && w == kIdCancel) {
      order.push_back("outer cancel");
      dialogs_.EndDialog(d, 0);
    }
    return std::int16_t{1};
  });
  Page([&] { return CommandEvent{TopHandle(), 50, false}; });
  // Runs inside the inner dialog's loop, with both dialogs open and the outer procedure still in
  // the middle of its command for button 50.
  loop_.Then([&] { dialogs_.Abandon(); });
  EXPECT_EQ(dialogs_.DialogBox(kModule, 100, 0, proc), 0);
  // The inner dialog is asked to cancel first, then ended with 2 although its procedure did
  // nothing. The outer procedure resumes, its new DialogBox gets -1, and only after it returns
  // does it receive its own cancel.
  EXPECT_THAT(order, ElementsAre("inner cancel", "inner result 2", "again -1", "outer cancel"));
  // The mark is dropped once the outermost dialog has ended; otherwise each later setup would fail
  // with -1.
  EXPECT_FALSE(dialogs_.abandoned());

  // The next setup runs normally.
  TestProc next([&](std::uint16_t d, std::uint16_t m, std::uint16_t, std::intptr_t) {
    if (m == kWmInitDialog) dialogs_.EndDialog(d, 1);
    return std::int16_t{1};
  });
  EXPECT_EQ(dialogs_.DialogBox(kModule, 200, 0, next), 1);
  dialogs_.Abandon();  // nothing open: no effect
  EXPECT_EQ(dialogs_.DialogBox(kModule, 200, 0, next), 1);
}

TEST_F(WebDialogsTest, StoppedLoopEndsTheDialogAsCancel) {
  dialogs_.LoadLibrary("bwcc.dll");
  TestProc proc([&](std::uint16_t d, std::uint16_t m, std::uint16_t w, std::intptr_t) {
    // The stopped loop still delivers kIdCancel, so the procedure picks the result: 0 here.
    if (m == kWmCommand && w == kIdCancel) dialogs_.EndDialog(d, 0);
    return std::int16_t{1};
  });
  // No steps: the loop reports stopped at the first RunOne.
  EXPECT_EQ(dialogs_.DialogBox(kModule, 100, 0, proc), 0);
  // Unlike an abandoned setup, a stopped loop stays stopped. Later dialogs fail at once, and a
  // message box returns kIdOk without waiting for a page that cannot answer.
  EXPECT_TRUE(dialogs_.stopped());
  EXPECT_EQ(dialogs_.DialogBox(kModule, 100, 0, proc), -1);
  EXPECT_EQ(dialogs_.MessageBox(0, "x", nullptr, 0x30), kIdOk);
}

TEST_F(WebDialogsTest, ComboBoxRules) {
  dialogs_.LoadLibrary("bwcc.dll");
  TestProc proc([&](std::uint16_t d, std::uint16_t m, std::uint16_t, std::intptr_t) {
    // The whole exchange takes place in kWmInitDialog, which then ends the dialog, so no loop
    // steps are needed.
    if (m != kWmInitDialog) return std::int16_t{1};
    auto send = [&](std::uint16_t msg, std::uint16_t w, std::intptr_t l) {
      return dialogs_.SendDlgItemMessage(d, 11, msg, w, l);
    };
    auto text = [](const char* s) { return reinterpret_cast<std::intptr_t>(s); };
    // Adding returns the index of the new entry, so the three strings sit at 0, 1 and 2.
    EXPECT_EQ(send(kCbAddString, 0, text("AB")), 0);
    EXPECT_EQ(send(kCbAddString, 0, text("ABC")), 1);
    EXPECT_EQ(send(kCbAddString, 0, text("Other")), 2);
    EXPECT_EQ(send(kCbGetCount, 0, 0), 3);
    EXPECT_EQ(send(kCbGetCurSel, 0, 0), kCbErr);
    // The search starts after the start index: "ab" from entry 0 finds ABC.
    EXPECT_EQ(send(kCbSelectString, 0, text("ab")), 1);
    EXPECT_EQ(send(kCbSelectString, 0xFFFF, text("ab")), 0);  // -1: from the first
    EXPECT_EQ(send(kCbSelectString, 1, text("ot")), 2);
    EXPECT_EQ(send(kCbSelectString, 0, text("zz")), kCbErr);
    EXPECT_EQ(send(kCbGetCurSel, 0, 0), 2);  // a failed search leaves the selection
    // With three entries, index 3 is one past the end. Unlike a failed search, this error also
    // clears the selection, as the next line shows.
    EXPECT_EQ(send(kCbSetCurSel, 3, 0), kCbErr);
    EXPECT_EQ(send(kCbGetCurSel, 0, 0), kCbErr);
    EXPECT_EQ(send(kCbSetCurSel, 1, 0), 1);
    // Lengths leave out the terminator, so a buffer for this entry needs 4 bytes.
    EXPECT_EQ(send(kCbGetLbTextLen, 1, 0), 3);
    char buffer[8] = {};
    EXPECT_EQ(send(kCbGetLbText, 1, reinterpret_cast<std::intptr_t>(buffer)), 3);
    EXPECT_STREQ(buffer, "ABC");
    EXPECT_EQ(send(kCbGetLbText, 5, reinterpret_cast<std::intptr_t>(buffer)), kCbErr);
    // Not a list.
    EXPECT_EQ(dialogs_.SendDlgItemMessage(d, 10, kCbAddString, 0, text("x")), kCbErr);
    dialogs_.EndDialog(d, 1);
    return std::int16_t{1};
  });
  EXPECT_EQ(dialogs_.DialogBox(kModule, 100, 0, proc), 1);
}

TEST_F(WebDialogsTest, RadioButtonsAndChecksAreMarkedByTheProcedure) {
  dialogs_.LoadLibrary("bwcc.dll");
  TestProc proc([&](std::uint16_t d, std::uint16_t m, std::uint16_t w, std::intptr_t) {
    if (m == kWmInitDialog) dialogs_.CheckRadioButton(d, 20, 22, 21);
    if (m == kWmCommand && w >= 20 && w <= 22) dialogs_.CheckRadioButton(d, 20, 22, w);
    if (m == kWmCommand && w == 30) {
      // Toggles the box: it reads the present mark and sends the opposite, so the first press
      // takes 0 to 1.
      dialogs_.SendDlgItemMessage(d, 30, kBmSetCheck,
                                  dialogs_.SendDlgItemMessage(d, 30, kBmGetCheck, 0, 0) ? 0 : 1, 0);
    }
    if (m == kWmCommand && w == kIdOk) {
      dialogs_.CheckRadioButton(d, 20, 22, 40);  // outside the range: all clear
      dialogs_.EndDialog(d, 1);
    }
    return std::int16_t{1};
  });
  loop_.Then(
      [&] { EXPECT_EQ(Control(20).check + Control(21).check * 2 + Control(22).check * 4, 2); });
  Page([&] { return CommandEvent{TopHandle(), 22, false}; });
  Page([&] { return CommandEvent{TopHandle(), 30, false}; });
  loop_.Then([&] {
    EXPECT_EQ(Control(20).check + Control(21).check * 2 + Control(22).check * 4, 4);
    EXPECT_EQ(Control(30).check, 1);
  });
  Page([&] { return CommandEvent{TopHandle(), kIdOk, false}; });
  EXPECT_EQ(dialogs_.DialogBox(kModule, 100, 0, proc), 1);
}

TEST_F(WebDialogsTest, TextTransfers) {
  dialogs_.LoadLibrary("bwcc.dll");
  TestProc proc([&](std::uint16_t d, std::uint16_t m, std::uint16_t, std::intptr_t) {
    if (m != kWmInitDialog) return std::int16_t{1};
    char small[4];
    dialogs_.SetDlgItemText(d, 10, "abcdef");
    // Four bytes hold three characters and the terminator; the count returned is what was copied,
    // not the six characters of the full text.
    EXPECT_EQ(dialogs_.GetDlgItemText(d, 10, small, sizeof small), 3);
    EXPECT_STREQ(small, "abc");
    // A size of 0 leaves no room even for a terminator, and the result is 0.
    EXPECT_EQ(dialogs_.GetDlgItemText(d, 10, small, 0), 0);
    // Blanks around the number are accepted. Text that is not a number gives 0, and so does 40000,
    // which is above the 16-bit maximum of 32767, while -32768 is the lowest value that still
    // fits.
    const struct {
      const char* text;
      std::int16_t value;
    } ints[] = {{"-5", -5}, {" 42 ", 42}, {"abc", 0}, {"", 0}, {"40000", 0}, {"-32768", -32768}};
    for (const auto& c : ints) {
      dialogs_.SetDlgItemText(d, 10, c.text);
      EXPECT_EQ(dialogs_.GetDlgItemInt(d, 10), c.value) << c.text;
    }
    // The same call serves both kinds of window: a dialog handle changes the caption, and a
    // control handle from GetDlgItem changes that control's text.
    dialogs_.SetWindowText(d, "Radio \xB0");
    EXPECT_EQ(dialogs_.frames().back()->caption, "Radio \xB0");
    dialogs_.SetWindowText(dialogs_.GetDlgItem(d, 50), "Left");
    char label[8];
    dialogs_.GetDlgItemText(d, 50, label, sizeof label);
    EXPECT_STREQ(label, "Left");
    EXPECT_EQ(dialogs_.GetDlgItem(d, 99), 0);
    dialogs_.EndDialog(d, 1);
    return std::int16_t{1};
  });
  EXPECT_EQ(dialogs_.DialogBox(kModule, 100, 0, proc), 1);
}

TEST_F(WebDialogsTest, PageTextIsConvertedAndCut) {
  dialogs_.LoadLibrary("bwcc.dll");
  std::string seen;
  TestProc proc([&](std::uint16_t d, std::uint16_t m, std::uint16_t w, std::intptr_t) {
    if (m == kWmCommand && w == kIdOk) {
      // Holds 299 characters and a terminator, so kEditLimit must stay below 300 for the size
      // check to measure the service's cut.
      char buffer[300];
      dialogs_.GetDlgItemText(d, 10, buffer, sizeof buffer);
      seen = buffer;
      dialogs_.EndDialog(d, 1);
    }
    return std::int16_t{1};
  });
  // The page sends UTF-8, where the degree sign takes two bytes, and the dialog side uses one.
  // After conversion the text is 303 characters long, still more than the edit keeps.
  Page([&] { return TextEvent{TopHandle(), 10, "45\xC2\xB0" + std::string(300, 'x')}; });
  Page([&] { return CommandEvent{TopHandle(), kIdOk, false}; });
  EXPECT_EQ(dialogs_.DialogBox(kModule, 100, 0, proc), 1);
  ASSERT_EQ(seen.size(), WebDialogs::kEditLimit);
  EXPECT_EQ(seen.substr(0, 3), "45\xB0");
}

TEST_F(WebDialogsTest, MessageBoxIsModalUntilAnswered) {
  loop_.Then([&] {
    ASSERT_EQ(dialogs_.frames().size(), 1u);
    const WebFrame& box = Top();
    // A message box is a frame without a template, which is how it can be told from a dialog. A
    // null caption is replaced by the default one.
    EXPECT_EQ(box.source, nullptr);
    EXPECT_EQ(box.text, "Cannot Find Resource");
    EXPECT_EQ(box.caption, WebDialogs::kDefaultCaption);
    EXPECT_EQ(box.style, 0x30);
  });
  Page([&] { return MessageBoxOk{TopHandle()}; });
  EXPECT_EQ(dialogs_.MessageBox(0, "Cannot Find Resource", nullptr, 0x30), kIdOk);
  EXPECT_FALSE(dialogs_.Active());
}

TEST_F(WebDialogsTest, RawResourcesAreWritableCopies) {
  // Both id and type must match: 8 is an unknown id, and 7 exists but not with type 5.
  EXPECT_EQ(dialogs_.FindResource(kModule, 8, kRtRcData), 0);
  EXPECT_EQ(dialogs_.FindResource(kModule, 7, 5), 0);
  const std::uint16_t found = dialogs_.FindResource(kModule, 7, kRtRcData);
  ASSERT_NE(found, 0);
  EXPECT_EQ(dialogs_.SizeofResource(kModule, found), 4u);
  const std::uint16_t loaded = dialogs_.LoadResource(kModule, found);
  ASSERT_NE(loaded, 0);
  char* p = dialogs_.LockResource(loaded);
  ASSERT_NE(p, nullptr);
  // Replaces the trailing space at the last of the 4 bytes; without it the copy has no terminator
  // and could not be compared as a string.
  p[3] = '\0';
  EXPECT_STREQ(p, "abc");
  EXPECT_EQ(kText[3], ' ');  // the module's data is untouched
  dialogs_.GlobalUnlock(loaded);
  dialogs_.FreeResource(loaded);
  // Once freed, the handle no longer locks to any memory, so p must not be used from here on.
  EXPECT_EQ(dialogs_.LockResource(loaded), nullptr);
  EXPECT_EQ(dialogs_.LoadResource(kModule, 0x7777), 0);
}

}  // namespace
}  // namespace zazo::web
