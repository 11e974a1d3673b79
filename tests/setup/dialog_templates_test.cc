/*
 * Checks the dialog templates handed out by SetupResources() against values written out by hand.
 * One test compares the frames of five dialogs, a second samples single controls that FindControl
 * looks up by id, and a third walks the whole setup dialog to tie tab stops to control kinds. The
 * tests share no state and only read the templates. The expected values are literal, so a
 * deliberate change to a checked position, size, caption or control count has to be repeated here.
 */
#include "setup/dialog_templates.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/dialog_service.h"

namespace zazo {
namespace {

// Scans in template order and returns the first control with the id, so a later duplicate would
// not be seen. The pointer refers into the template itself; null means that the id is absent.
const ControlTemplate* FindControl(const DialogTemplate& t, std::uint16_t id) {
  for (const ControlTemplate& c : t.controls) {
    if (c.id == id) return &c;
  }
  return nullptr;
}

TEST(DialogTemplates, Frames) {
  // Class names are compared with their case, so the spelling "BorDlg" of dialog 2000 against
  // "bordlg" of the others is part of the check.
  struct Case {
    std::uint16_t id;
    const char* window_class;
    const char* caption;
    std::int16_t cx, cy;
    std::size_t controls;
  } cases[] = {
      {1000, "bordlg", "Zelmoor Driver Setup", 225, 169, 35},
      {2000, "BorDlg", "Tuner Port Setup", 168, 216, 42},
      {3000, "bordlg", "Radio Name", 113, 96, 12},
      {4000, "bordlg", "Rotor Calibration", 250, 249, 14},
      {5000, "bordlg", "Advanced Rotor Calibration", 123, 124, 17},
  };
  for (const Case& c : cases) {
    const DialogTemplate* t = SetupResources().FindDialog(c.id);
    // Ends the test at once on a missing dialog, since the checks below read through t.
    ASSERT_NE(t, nullptr) << c.id;
    EXPECT_STREQ(t->window_class, c.window_class);
    EXPECT_STREQ(t->caption, c.caption);
    EXPECT_STREQ(t->font_name, "MS Sans Serif");
    EXPECT_EQ(t->font_points, 8);
    EXPECT_EQ(t->x, 20);
    EXPECT_EQ(t->y, 20);
    EXPECT_EQ(t->cx, c.cx);
    EXPECT_EQ(t->cy, c.cy);
    // Compared for equality, so an extra style bit fails just as a missing one does.
    EXPECT_EQ(t->frame, kDialogModalFrame | kDialogCaption | kDialogSystemMenu);
    EXPECT_EQ(t->controls.size(), c.controls) << c.id;
  }
}

TEST(DialogTemplates, Controls) {
  // A tab stop cannot be derived from the kind: among the radio buttons here 2111 is one and 2015
  // is not. That is why it has a column of its own.
  struct Case {
    std::uint16_t dialog, id;
    ControlKind kind;
    const char* window_class;
    const char* text;
    std::int16_t x, y, cx, cy;
    bool tab_stop;
  } cases[] = {
      {1000, kIdOk, ControlKind::kDefaultPushButton, "BorBtn", "", 26, 138, 37, 25, true},
      {1000, 1041, ControlKind::kPushButton, "BorBtn", "Calibrate", 161, 138, 37, 25, true},
      {1000, 1001, ControlKind::kEdit, "edit", "", 67, 49, 20, 12, true},
      {1000, 1004, ControlKind::kStaticCenter, "static", "\xB0", 196, 38, 20, 8, false},
      {1000, 1011, ControlKind::kDropDownList, "combobox", "", 42, 85, 90, 41, true},
      {1000, 1023, ControlKind::kDropDownList, "combobox", "", 136, 113, 40, 41, true},
      {1000, 1032, ControlKind::kPushButton, "button", "Bands", 180, 99, 30, 12, true},
      {2000, 2015, ControlKind::kRadioButton, "BorRadio", "9600", 12, 70, 32, 10, false},
      {2000, 2111, ControlKind::kRadioButton, "BorRadio", "300", 12, 111, 32, 10, true},
      {2000, 2121, ControlKind::kRadioButton, "BorRadio", "1.5", 132, 122, 26, 10, false},
      {2000, 2143, ControlKind::kRadioButton, "BorRadio", "8", 96, 144, 16, 10, false},
      {2000, 2032, ControlKind::kRadioButton, "BorRadio", "Even", 51, 48, 32, 10, false},
      {2000, kIdCancel, ControlKind::kPushButton, "BorBtn", "Cancel", 100, 180, 37, 25, true},
      {3000, 3004, ControlKind::kCheckBox, "BorCheck", "2400Mhz", 8, 47, 43, 10, true},
      {3000, 3005, ControlKind::kCheckBox, "BorCheck", "144Mhz", 63, 13, 43, 10, true},
      {4000, 4001, ControlKind::kStaticLeft, "static", "", 8, 8, 236, 172, false},
      {4000, 4003, ControlKind::kPanel, "BorShade", "", 178, 188, 68, 18, false},
      {4000, 4002, ControlKind::kEdit, "edit", "", 225, 191, 18, 12, true},
      {4000, 4006, ControlKind::kPushButton, "button", "Right", 126, 188, 37, 25, true},
      {5000, 5004, ControlKind::kEdit, "edit", "", 84, 42, 20, 12, true},
      {5000, 5007, ControlKind::kEdit, "edit", "", 52, 68, 20, 12, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.dialog) + "/" + std::to_string(c.id));
    const ControlTemplate* t = FindControl(*SetupResources().FindDialog(c.dialog), c.id);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->kind, c.kind);
    EXPECT_STREQ(t->window_class, c.window_class);
    EXPECT_STREQ(t->text, c.text);
    EXPECT_EQ(t->x, c.x);
    EXPECT_EQ(t->y, c.y);
    EXPECT_EQ(t->cx, c.cx);
    EXPECT_EQ(t->cy, c.cy);
    // Only this bit of the flags is compared; other flags may change without failing here.
    EXPECT_EQ((t->flags & kTabStop) != 0, c.tab_stop);
  }
}

// Edits, lists and buttons of the setup dialog are all tab stops; labels and
// panels are not.
TEST(DialogTemplates, SetupDialogTabStops) {
  for (const ControlTemplate& c : SetupResources().FindDialog(1000)->controls) {
    // The comparison below works both ways: an edit without the flag fails, and so does a label
    // with it. A kind not named here, such as a check box, counts as not interactive.
    const bool interactive = c.kind == ControlKind::kEdit || c.kind == ControlKind::kDropDownList ||
                             c.kind == ControlKind::kPushButton ||
                             c.kind == ControlKind::kDefaultPushButton;
    EXPECT_EQ((c.flags & kTabStop) != 0, interactive) << c.id << " " << c.text;
  }
}

}  // namespace
}  // namespace zazo
