/*
 * Runs SplitCommandLine over a table of request lines and compares the kind, prefix, long-form
 * flag, name and arguments it returns.
 */
#include "host/zazod/hamlib/command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zazo::zazod {
namespace {

using Kind = CommandLine::Kind;

// The fields after kind matter only for kCommand rows; a prefix of 0 means the line had none.
struct Case {
  std::string line;
  Kind kind;
  char prefix;
  bool long_form;
  std::string name;
  std::vector<std::string> args;
};

TEST(SplitCommandLineTest, SplitsEveryFormClientsSend) {
  // A short name is one character, so "AOS" is A with the argument "OS". A '+' is a prefix only
  // when a command follows; alone it is the name. Control bytes other than tab and carriage return
  // make a line invalid, while 0x8b passes as a name. The row with a NUL gives its length, as the
  // literal would otherwise end at that byte.
  const Case cases[] = {
      {"", Kind::kNone, 0, false, "", {}},
      {"   \t\r", Kind::kNone, 0, false, "", {}},
      {"# a comment", Kind::kNone, 0, false, "", {}},
      {"p", Kind::kCommand, 0, false, "p", {}},
      {"p\r", Kind::kCommand, 0, false, "p", {}},
      {"P 270.000000 45.000000", Kind::kCommand, 0, false, "P", {"270.000000", "45.000000"}},
      {"F  145890000", Kind::kCommand, 0, false, "F", {"145890000"}},
      {"M\tUSB\t2400", Kind::kCommand, 0, false, "M", {"USB", "2400"}},
      {"\\dump_state", Kind::kCommand, 0, true, "dump_state", {}},
      {"\\set_pos 135 22.5", Kind::kCommand, 0, true, "set_pos", {"135", "22.5"}},
      {"+p", Kind::kCommand, '+', false, "p", {}},
      {";\\get_freq", Kind::kCommand, ';', true, "get_freq", {}},
      {"|P 90 45", Kind::kCommand, '|', false, "P", {"90", "45"}},
      {"+ p", Kind::kCommand, '+', false, "p", {}},
      {"+", Kind::kCommand, 0, false, "+", {}},
      {"_", Kind::kCommand, 0, false, "_", {}},
      {"AOS", Kind::kCommand, 0, false, "A", {"OS"}},
      {"p # trailing comment", Kind::kCommand, 0, false, "p", {}},
      {"\x8b", Kind::kCommand, 0, false, "\x8b", {}},
      {std::string("p\0x", 3), Kind::kInvalid, 0, false, "", {}},
      {"P 1\x01 2", Kind::kInvalid, 0, false, "", {}},
      {"\x7f", Kind::kInvalid, 0, false, "", {}},
  };
  for (const Case& c : cases) {
    // PrintToString escapes the control bytes, keeping a failure message readable.
    SCOPED_TRACE(::testing::PrintToString(c.line));
    CommandLine cl = SplitCommandLine(c.line);
    EXPECT_EQ(cl.kind, c.kind);
    if (c.kind != Kind::kCommand) continue;
    EXPECT_EQ(cl.prefix, c.prefix);
    EXPECT_EQ(cl.long_form, c.long_form);
    EXPECT_EQ(cl.name, c.name);
    std::vector<std::string> args(cl.args.begin(), cl.args.end());
    EXPECT_EQ(args, c.args);
  }
}

}  // namespace
}  // namespace zazo::zazod
