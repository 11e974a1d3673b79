// The page's dialog service and the scripted fake the driver's tests run
// on must answer a procedure alike, or the driver's tests prove nothing
// about zazod: the same calls, null pointers and bad indices among them,
// go to both, and every answer and read-back must match.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "host/web/web_dialogs.h"
#include "platform/dialog_rules.h"
#include "support/scripted_dialogs.h"

namespace zazo::web {
namespace {

constexpr std::uint16_t kList = 11, kEdit = 10, kBox = 30, kButton = 50;
constexpr ControlTemplate kControls[] = {
    {kIdOk, ControlKind::kDefaultPushButton, "button", "OK", 10, 80, 37, 14, kTabStop},
    {kEdit, ControlKind::kEdit, "edit", "", 36, 4, 30, 12, kTabStop},
    {kList, ControlKind::kDropDownList, "combobox", "", 36, 20, 60, 40, kTabStop},
    {kBox, ControlKind::kCheckBox, "button", "On", 40, 40, 30, 10, kTabStop},
    {kButton, ControlKind::kPushButton, "button", "More", 70, 60, 37, 12, kTabStop},
};
constexpr DialogTemplate kDialogs[] = {
    {100, "", "Both", "MS Sans Serif", 8, 20, 20, 120, 110, kDialogModalFrame, kControls}};
constexpr ResourceModule kModule{kDialogs, {}};

// A loop with nothing to run: the procedure ends its dialog at once.
class NoLoop final : public ModalLoop {
 public:
  bool RunOne() override { return false; }
  std::uint32_t StartTimer(std::uint32_t, std::function<void()>) override { return 1; }
  void CancelTimer(std::uint32_t) override {}
};

// Runs every call of the table from WM_INITDIALOG and writes down each
// answer and what a buffer holds after it.
class TableProc final : public DialogProcedure {
 public:
  explicit TableProc(DialogService& dlg) : dlg_(dlg) {}
  std::int16_t Call(std::uint16_t dialog, std::uint16_t message, std::uint16_t,
                    std::intptr_t) override {
    if (message != kWmInitDialog) return 0;
    char buffer[16] = "untouched";
    const auto text = [&](const char* t) { return reinterpret_cast<std::intptr_t>(t); };
    const auto into = reinterpret_cast<std::intptr_t>(buffer);
    auto send = [&](std::uint16_t id, std::uint16_t m, std::uint16_t w, std::intptr_t l) {
      answers.push_back(std::to_string(dlg_.SendDlgItemMessage(dialog, id, m, w, l)) + " " +
                        buffer);
    };
    send(kList, kCbAddString, 0, text("FT-736R"));
    send(kList, kCbAddString, 0, 0);  // a null text: an empty entry
    send(kEdit, kCbAddString, 0, text("x"));
    send(kList, kCbGetCount, 0, 0);
    send(kButton, kCbGetCount, 0, 0);
    send(kList, kCbSelectString, 0xFFFF, text("ft"));
    send(kList, kCbSelectString, 0, 0);
    send(kList, kCbSelectString, 0xFFFF, text("zz"));
    send(kList, kCbSetCurSel, 5, 0);
    send(kList, kCbGetCurSel, 0, 0);
    send(kList, kCbSetCurSel, 0, 0);
    send(kList, kCbGetCurSel, 0, 0);
    send(kList, kCbGetLbTextLen, 0, 0);
    send(kList, kCbGetLbTextLen, 9, 0);
    send(kList, kCbGetLbText, 0, into);
    send(kList, kCbGetLbText, 0, 0);  // a null buffer
    send(kList, kCbGetLbText, 7, into);
    send(kBox, kBmSetCheck, 1, 0);
    send(kBox, kBmGetCheck, 0, 0);
    send(kList, kBmGetCheck, 0, 0);
    send(kList, 0x0999, 0, 0);
    dlg_.SetDlgItemText(dialog, kEdit, "-12");
    answers.push_back(std::to_string(dlg_.GetDlgItemText(dialog, kEdit, nullptr, 10)));
    answers.push_back(std::to_string(dlg_.GetDlgItemText(dialog, kEdit, buffer, 0)) + " " + buffer);
    answers.push_back(std::to_string(dlg_.GetDlgItemText(dialog, kEdit, buffer, 3)) + " " + buffer);
    answers.push_back(std::to_string(dlg_.GetDlgItemInt(dialog, kEdit)));
    dlg_.SetDlgItemText(dialog, kEdit, nullptr);
    answers.push_back(std::to_string(dlg_.GetDlgItemText(dialog, kEdit, buffer, 16)) + " " +
                      buffer);
    dlg_.SetWindowText(dlg_.GetDlgItem(dialog, kButton), nullptr);
    answers.push_back(std::to_string(dlg_.GetDlgItemText(dialog, kButton, buffer, 16)) + " " +
                      buffer);
    dlg_.EndDialog(dialog, kIdOk);
    return 1;
  }
  std::vector<std::string> answers;

 private:
  DialogService& dlg_;
};

TEST(DialogServicesAgree, TheFakeAnswersAsThePageDoes) {
  NoLoop loop;
  WebDialogs web(loop, [] {});
  TableProc on_web(web);
  ASSERT_EQ(web.DialogBox(kModule, 100, 0, on_web), kIdOk);

  zazo::testing::ScriptedDialogs fake;
  fake.Script(100, {});
  TableProc on_fake(fake);
  ASSERT_EQ(fake.DialogBox(kModule, 100, 0, on_fake), kIdOk);

  EXPECT_EQ(on_fake.answers, on_web.answers);
  // And both as the contract says: a null text adds an empty entry, a null
  // or empty buffer gets nothing, a list's message elsewhere is refused.
  ASSERT_EQ(on_web.answers.size(), 27u);
  EXPECT_EQ(on_web.answers[1], "1 untouched");
  EXPECT_EQ(on_web.answers[2], std::to_string(kCbErr) + " untouched");
  EXPECT_EQ(on_web.answers[15], std::to_string(kCbErr) + " FT-736R");
  EXPECT_EQ(on_web.answers[21], "0");
  EXPECT_EQ(on_web.answers[23], "2 -1");
  EXPECT_EQ(on_web.answers[25], "0 ");
  // The fake's own complaints name the misuses, and only those.
  EXPECT_THAT(fake.errors(),
              ::testing::ElementsAre("combo message to control 10, which is no combo box",
                                     "combo message to control 50, which is no combo box",
                                     "unmodelled message 2457 to control 11"));
}

}  // namespace
}  // namespace zazo::web
