#include "platform/ini_index.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>

#include "platform/ini_document.h"

namespace zazo {
namespace {

// The index must answer as a walk through the lines does, for every name
// the text holds and some it does not.
TEST(IniIndexTest, AnswersAsFindInDoes) {
  const std::string_view texts[] = {
      "",
      "K=before any section\n[S]\nK=1\n",
      "[S]\nK=1\nk=2\n[s]\nK=3\nNew=4\n",   // a section's first occurrence counts
      "[Empty]\n[A]\nX=1\n[empty]\nX=2\n",  // even when it holds no key
      "\xEF\xBB\xBF[Bom]\r\nKey = spaced value \r\n;K=comment\r\n#K=too\r\n",
      "[ b ]\nz=1\ny=2\nx=3\n[a]\nz=0\n[B]\ny=9\n",
      std::string_view("[S]\nK=a\0b\nL=\n", 13),
      "[S\nK=no closing bracket\n[T]]\nK=extra bracket\n",
  };
  const char* names[][2] = {{"S", "K"},     {"s", "k"},     {"S", "New"}, {"Empty", "X"},
                            {"A", "X"},     {"Bom", "Key"}, {"b", "y"},   {"B", "x"},
                            {"a", "z"},     {"S", "L"},     {"T", "K"},   {"Missing", "K"},
                            {"S", "Other"}, {"", "K"}};
  for (std::string_view text : texts) {
    IniIndex index;
    index.Build(text);
    for (const auto& n : names) {
      SCOPED_TRACE(std::string(text) + " / [" + n[0] + "] " + n[1]);
      EXPECT_EQ(index.Find(n[0], n[1]), IniDocument::FindIn(text, n[0], n[1]));
    }
  }
}

}  // namespace
}  // namespace zazo
