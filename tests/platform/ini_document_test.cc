/*
 * Checks an INI text model that keeps the file's bytes while single values are read or replaced.
 * Parsing followed by Serialize must return the input exactly, Find and the static FindIn must
 * agree on what a key holds, and Set must alter no more than its own line or the lines it adds.
 * Set refuses names and values that the reading rules could not give back.
 */
#include "platform/ini_document.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace zazo {
namespace {

using namespace std::string_literals;

// Covers what a hand-edited file may hold: mixed line ends, a byte order mark, an embedded NUL,
// repeated sections and a last line without a newline. None of it may be normalised.
TEST(IniDocument, SerializeGivesBackTheParsedBytes) {
  const std::string texts[] = {
      "",
      "\n",
      "[ZLM Setup]\r\nPort=03E0\r\n",
      "; comment\n  [ A ]  trailing\nkey = value  \nno equals here\n=empty name\nlast",
      "\xEF\xBB\xBF[S]\nK=V\0rest\n\r\r\n"s,
      "key before section=1\n[S]\n[S]\nk=1\n",
  };
  for (const std::string& text : texts) {
    EXPECT_EQ(IniDocument(text).Serialize(), text);
  }
}

TEST(IniDocument, FindsValuesByTheReadingRules) {
  // The s suffix at the end covers the whole joined literal and keeps its full length; without it
  // the text would stop at the NUL in the Nul line.
  const std::string text =
      "top=ignored\n"
      "; [Commented]\n"
      "# Hash=comment\n"
      "\xEF\xBB\xBF[First]\n"
      "  Key  =  spaced value \t\n"
      "Empty=\n"
      "Quoted=\"kept\" ;not a comment\n"
      "Dup=first\n"
      "Dup=second\n"
      "junk line\n"
      "Nul=ab\0cd\n"
      "[ Second ]\r\n"
      "Key=two\r\n"
      "[first]\n"
      "Late=in the repeated section\n"s;
  const IniDocument doc(text);
  struct Case {
    const char* section;
    const char* key;
    std::optional<std::string> value;
  } cases[] = {
      {"First", "Key", "spaced value"},
      {"FIRST", "kEy", "spaced value"},
      {"First", "Empty", ""},
      {"First", "Quoted", "\"kept\" ;not a comment"},
      {"First", "Dup", "first"},
      {"First", "Nul", "ab"},
      {"First", "top", std::nullopt},
      {"First", "junk line", std::nullopt},
      {"First", "Late", std::nullopt},  // only the first occurrence of a section counts
      {"Second", "Key", "two"},
      {"Commented", "x", std::nullopt},
      {"First", "# Hash", std::nullopt},
      {"Missing", "Key", std::nullopt},
  };
  for (const Case& c : cases) {
    // Find returns a view, so the result is copied into a string below to compare it, missing or
    // present, with the expected optional.
    std::optional<std::string_view> got = doc.Find(c.section, c.key);
    std::optional<std::string> found;
    if (got) found = std::string(*got);
    EXPECT_EQ(found, c.value) << c.section << "/" << c.key;
    // The scan over plain text answers the same.
    EXPECT_EQ(IniDocument::FindIn(text, c.section, c.key), got) << c.section << "/" << c.key;
  }
}

TEST(IniDocument, SetReplacesOnlyTheValueAndAddsWhatIsMissing) {
  IniDocument doc(
      "; hand edited\r\n"
      "[ZLM Setup]\r\n"
      "  port = 0300 \r\n"
      "Unknown=kept\r\n"
      "\r\n"
      "; about the ports\r\n"
      "[Port A]\r\n"
      "Baud=9600");
  // An existing key keeps its indentation, spelling and spacing around the equals sign; only the
  // value and the blank after it are replaced.
  ASSERT_TRUE(doc.Set("zlm setup", "Port", "03E0"));
  // A new key goes after the last key line of its section, before the blank line and the comment
  // that lead to the next section.
  ASSERT_TRUE(doc.Set("ZLM Setup", "AzimSkew", "-5"));
  // The last line had no line end, so one is added before the new key, in the CRLF style of the
  // document.
  ASSERT_TRUE(doc.Set("Port A", "Parity", "1"));
  // A missing section is appended after a blank line.
  ASSERT_TRUE(doc.Set("Radios", "NumberOfRadios", "0"));
  EXPECT_EQ(doc.Serialize(),
            "; hand edited\r\n"
            "[ZLM Setup]\r\n"
            "  port = 03E0\r\n"
            "Unknown=kept\r\n"
            "AzimSkew=-5\r\n"
            "\r\n"
            "; about the ports\r\n"
            "[Port A]\r\n"
            "Baud=9600\r\n"
            "Parity=1\r\n"
            "\r\n"
            "[Radios]\r\n"
            "NumberOfRadios=0\r\n");
  EXPECT_EQ(doc.Find("ZLM Setup", "PORT"), "03E0");
}

// An empty document gets plain \n line ends and no blank line before its first section. Setting K
// again replaces its value instead of adding a second line, and an empty value is still written as
// "L=".
TEST(IniDocument, SetOnAnEmptyDocumentAndRepeatedSets) {
  IniDocument doc;
  ASSERT_TRUE(doc.Set("S", "K", "1"));
  ASSERT_TRUE(doc.Set("S", "K", "2"));
  ASSERT_TRUE(doc.Set("S", "L", ""));
  EXPECT_EQ(doc.Serialize(), "[S]\nK=2\nL=\n");
}

// A line break would split the entry, a NUL would cut the value short, and a key with "=" or a
// leading ";" would be read as something else. Blanks around a value are accepted although reading
// trims them, but blanks at the edge of a name are refused.
TEST(IniDocument, RefusesNamesAndValuesThatWouldNotReadBack) {
  struct Case {
    const char* section;
    const char* key;
    std::string value;
    bool writable;
  } cases[] = {
      {"S", "K", "plain", true},
      {"S", "K", "  blanks are trimmed on reading  ", true},
      {"Port A", "Radio1", "semi;colon=and=equals", true},
      {"S", "K", "two\nlines", false},
      {"S", "K", "cr\r", false},
      {"S", "K", "nul\0"s, false},
      {"S]", "K", "v", false},
      {" S", "K", "v", false},
      {"S", "", "v", false},
      {"S", "K=", "v", false},
      {"S", "[K", "v", false},
      {"S", ";K", "v", false},
      {"S", "K ", "v", false},
  };
  for (const Case& c : cases) {
    // Each case starts from a fresh document, so the check below can show that a refused Set
    // changed nothing.
    IniDocument doc("[S]\n");
    EXPECT_EQ(doc.Set(c.section, c.key, c.value), c.writable) << c.section << "/" << c.key;
    if (!c.writable) {
      EXPECT_EQ(doc.Serialize(), "[S]\n");
    }
  }
}

}  // namespace
}  // namespace zazo
