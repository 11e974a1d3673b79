#ifndef ZAZO_HOST_ZAZOD_HAMLIB_COMMAND_LINE_H_
#define ZAZO_HOST_ZAZOD_HAMLIB_COMMAND_LINE_H_

#include <string_view>
#include <vector>

namespace zazo::zazod {

// One request line of the rotctld/rigctld protocols, split into its parts.
// Views point into the line passed to SplitCommandLine, which must outlive
// the result.
struct CommandLine {
  enum class Kind {
    kNone,     // empty, blank or comment line: it gets no reply
    kCommand,  // a command to look up
    kInvalid,  // NUL or other control bytes: rejected without a lookup
  };
  Kind kind = Kind::kNone;
  // 0 for the default protocol; otherwise the extended-protocol character
  // ('+' ends records with '\n', any other ends them with itself).
  char prefix = 0;
  bool long_form = false;  // "\name" rather than one character
  std::string_view name;   // the character, or the long name without '\'
  std::vector<std::string_view> args;
};

// Splits `line` (without its '\n') by blanks, tabs and carriage returns.
// A first character of punctuation other than '\', '?', '_' and '#' is the
// extended-protocol prefix (alone on the line, it is the command). A short
// command is one byte (any byte but blank, so rigctld's 0x8b works); the
// rest of its token, if any, becomes the first argument, as the hamlib
// daemons read "AOS" as "A OS". A token starting with '#' comments out the
// rest of the line.
CommandLine SplitCommandLine(std::string_view line);

}  // namespace zazo::zazod

#endif  // ZAZO_HOST_ZAZOD_HAMLIB_COMMAND_LINE_H_
