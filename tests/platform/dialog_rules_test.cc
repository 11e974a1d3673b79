/*
 * Checks the dialog rules for number entry, combo box search and control class names through plain
 * function calls, without showing a dialog. Most cases sit in tables, and a failure prints the
 * input concerned.
 */
#include "platform/dialog_rules.h"

#include <gtest/gtest.h>

namespace zazo {
namespace {

// Accepted numbers fit 16 signed bits, with blanks allowed around but not inside them. Refused
// text gives nullopt, which stays distinct from a typed 0.
TEST(DialogRules, ParseDialogInt) {
  struct Case {
    const char* text;
    std::optional<std::int16_t> value;
  } cases[] = {
      {"-5", -5},
      {"0", 0},
      {" 7 ", 7},
      {"32767", 32767},
      {"-32768", -32768},
      {"32768", std::nullopt},
      {"abc", std::nullopt},
      {"", std::nullopt},
      {"12a", std::nullopt},
      {"-", std::nullopt},
      {"+5", std::nullopt},
      {"1 2", std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ParseDialogInt(c.text), c.value) << c.text;
  }
}

TEST(DialogRules, FindComboPrefixStartsAfterTheStartIndex) {
  const char* entries[] = {"AB", "ABC", "xyz"};
  // The search sees the list only through this callback and the count passed with it.
  auto at = [&](int i) { return entries[i]; };
  struct Case {
    int start;
    const char* prefix;
    int found;
  } cases[] = {
      {0, "AB", 1},                                // the second entry is examined first
      {1, "ab", 0},                                // wraps to the first; case ignored
      {-1, "AB", 0},                               // -1 searches from the first entry
      {0, "XY", 2},  {0, "q", -1}, {5, "ABC", 1},  // a start outside the list: from the first
  };
  // With start 5 the search begins at "AB", which is shorter than "ABC" and so no match, and then
  // finds index 1.
  for (const Case& c : cases) {
    EXPECT_EQ(FindComboPrefix(3, c.start, c.prefix, at), c.found) << c.start << c.prefix;
  }
  // An empty list gives -1 even for an empty prefix.
  EXPECT_EQ(FindComboPrefix(0, 0, "", at), -1);
}

// The whole name must match, so "BorShadeX" fails despite its beginning.
TEST(DialogRules, CustomControlClassesIgnoreCase) {
  EXPECT_TRUE(IsCustomControlClass("bordlg"));
  EXPECT_TRUE(IsCustomControlClass("BorDlg"));
  EXPECT_TRUE(IsCustomControlClass("BorShade"));
  EXPECT_FALSE(IsCustomControlClass("BorShadeX"));
  EXPECT_FALSE(IsCustomControlClass("button"));
  EXPECT_FALSE(IsCustomControlClass(""));
}

}  // namespace
}  // namespace zazo
