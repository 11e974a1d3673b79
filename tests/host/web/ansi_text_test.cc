#include "host/web/ansi_text.h"

#include <gtest/gtest.h>

namespace zazo::web {
namespace {

TEST(AnsiTextTest, DegreeSignAndRow80) {
  EXPECT_EQ(AnsiToUtf8("12\xB0"), "12\xC2\xB0");
  EXPECT_EQ(AnsiToUtf8("\x80"), "\xE2\x82\xAC");  // euro sign
  EXPECT_EQ(AnsiToUtf8("\x81"), "?");             // undefined in the code page
  EXPECT_EQ(AnsiToUtf8("plain"), "plain");
}

TEST(AnsiTextTest, Utf8BackToAnsi) {
  EXPECT_EQ(Utf8ToAnsi("12\xC2\xB0"), "12\xB0");
  EXPECT_EQ(Utf8ToAnsi("\xE2\x82\xAC"), "\x80");
  EXPECT_EQ(Utf8ToAnsi("\xE2\x98\x83"), "?");      // snowman: not in the code page
  EXPECT_EQ(Utf8ToAnsi("\xF0\x9F\x98\x80"), "?");  // outside the BMP
  EXPECT_EQ(Utf8ToAnsi("a\xC2"), "a?");            // cut sequence
  EXPECT_EQ(Utf8ToAnsi("\xC0\xB0"), "??");         // overlong
  EXPECT_EQ(Utf8ToAnsi("\xED\xA0\x80"), "???");    // surrogate
  EXPECT_EQ(Utf8ToAnsi("\xFF"), "?");
}

}  // namespace
}  // namespace zazo::web
