/*
 * Checks the wording and the byte layout of the ten calibration texts held as raw resources. One
 * test looks them up by id and compares phrases and the closing prompt; the other walks
 * kCalibrationTexts directly and checks characters, paragraph breaks and termination. Both see a
 * text through Shown, which applies the cut that the last byte is subject to.
 */
#include "setup/calibration_texts.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "setup/dialog_templates.h"

namespace zazo {
namespace {

// The text as shown: up to the first zero, never the last byte.
std::string Shown(const RawResource& r) { return std::string(r.data, r.size - 1).c_str(); }

const RawResource& Text(std::uint16_t id) {
  const RawResource* r = SetupResources().FindRaw(id, kRtRcData);
  EXPECT_NE(r, nullptr) << id;
  // Returned after a failed lookup so that the caller still gets a valid reference, which is why
  // it is static. Its size of 1 makes Shown take 1 - 1 = 0 bytes; a size of 0 would wrap around.
  static const RawResource kNone{0, kRtRcData, "", 1};
  return r != nullptr ? *r : kNone;
}

TEST(CalibrationTexts, NumbersPhrasesAndPrompts) {
  struct Case {
    // An id ten higher is the same step worded for the opposite direction: 10001 speaks of the
    // RIGHT end, 10011 of the LEFT.
    std::uint16_t id;
    std::vector<const char*> phrases;
    const char* prompt;
  } cases[] = {
      {10000,
       {"azimuth", "RIGHT", "LEFT", "'Azimuth'"},
       "Press the LEFT or RIGHT button to continue..."},
      {10001,
       {"azimuth rotor RIGHT", "The ideal value for this control is 254", "'OUTPUT VOLTAGE ADJUST'",
        "250 and 254"},
       "Enter the value and press OK to continue..."},
      {10011,
       {"azimuth rotor LEFT", "The ideal value for this control is 254", "'OUTPUT VOLTAGE ADJUST'"},
       "Enter the value and press OK to continue..."},
      {10002,
       {"Now move the azimuth rotor EXACTLY 360 degrees using the LEFT control."},
       "Press OK to continue..."},
      {10012,
       {"Now move the azimuth rotor EXACTLY 360 degrees using the RIGHT control."},
       "Press OK to continue..."},
      {10003, {"elevation", "UP", "DOWN"}, "Press the UP or DOWN button to continue..."},
      {10004,
       {"elevation rotor UP", "Enter negative numbers with a leading '-'.", "254"},
       "Enter the value and press OK to continue..."},
      {10014,
       {"elevation rotor DOWN", "Enter negative numbers with a leading '-'.", "254"},
       "Enter the value and press OK to continue..."},
      {10005,
       {"elevation rotor DOWN", "leading '-'"},
       "Enter the value and press OK to continue..."},
      {10015, {"elevation rotor UP", "leading '-'"}, "Enter the value and press OK to continue..."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    const std::string shown = Shown(Text(c.id));
    for (const char* phrase : c.phrases) EXPECT_NE(shown.find(phrase), std::string::npos) << phrase;
    // Each text ends with its prompt line.
    const std::string tail = std::string("\n\n") + c.prompt;
    // Must stop the test here, because with a shorter text the unsigned subtraction below would
    // wrap and substr would throw.
    ASSERT_GE(shown.size(), tail.size());
    EXPECT_EQ(shown.substr(shown.size() - tail.size()), tail);
  }
}

TEST(CalibrationTexts, PlainAsciiParagraphsWithLineFeeds) {
  ASSERT_EQ(std::size(kCalibrationTexts), 10u);
  for (const RawResource& r : kCalibrationTexts) {
    SCOPED_TRACE(r.id);
    EXPECT_EQ(r.type, kRtRcData);
    const std::string shown = Shown(r);
    for (char ch : shown) {
      // Bytes from 0x80 up fail whether char is signed or not: they are either negative or not
      // below 0x7F.
      EXPECT_TRUE(ch == '\n' || (ch >= 0x20 && ch < 0x7F)) << static_cast<int>(ch);
    }
    // Together these two checks allow one blank line between paragraphs, not two, and require at
    // least one such break.
    EXPECT_EQ(shown.find("\n\n\n"), std::string::npos);
    EXPECT_NE(shown.find("\n\n"), std::string::npos);
    if (r.id == 10000) {
      // Fills its resource: no terminator, and a space as its last byte.
      EXPECT_EQ(std::string(r.data, r.size).find('\0'), std::string::npos);
      EXPECT_EQ(r.data[r.size - 1], ' ');
    } else {
      EXPECT_EQ(r.data[r.size - 1], '\0');
      // Shown stops at the first zero, so this length proves that the terminator is the only zero
      // byte in the text.
      EXPECT_EQ(shown.size(), r.size - 1);
    }
  }
}

}  // namespace
}  // namespace zazo
