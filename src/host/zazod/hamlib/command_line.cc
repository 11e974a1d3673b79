#include "host/zazod/hamlib/command_line.h"

namespace zazo::zazod {
namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

// Control bytes other than the blanks have no place in a text protocol; a
// line carrying one (NUL included) is refused as a whole rather than guessed
// at, so a binary payload can never reach a driver call.
bool IsForbidden(unsigned char c) {
  return (c < 0x20 && !IsBlank(static_cast<char>(c))) || c == 0x7f;
}

bool IsPrefix(char c) {
  unsigned char u = static_cast<unsigned char>(c);
  bool punct = (u >= 0x21 && u <= 0x2f) || (u >= 0x3a && u <= 0x40) || (u >= 0x5b && u <= 0x60) ||
               (u >= 0x7b && u <= 0x7e);
  return punct && c != '\\' && c != '?' && c != '_' && c != '#';
}

}  // namespace

CommandLine SplitCommandLine(std::string_view line) {
  CommandLine out;
  for (char c : line) {
    if (IsForbidden(static_cast<unsigned char>(c))) {
      out.kind = CommandLine::Kind::kInvalid;
      return out;
    }
  }
  // Two tokens more than the arguments kept: the head and a split prefix.
  std::array<std::string_view, ArgList::kCapacity + 2> tokens;
  std::size_t count = 0;
  bool overflowed = false;
  std::size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && IsBlank(line[i])) ++i;
    if (i >= line.size()) break;
    std::size_t start = i;
    while (i < line.size() && !IsBlank(line[i])) ++i;
    std::string_view token = line.substr(start, i - start);
    if (token.front() == '#') break;
    if (count < tokens.size()) {
      tokens[count++] = token;
    } else {
      overflowed = true;
    }
  }
  if (count == 0) return out;

  std::size_t next = 1;
  std::string_view head = tokens[0];
  if (head.size() >= 1 && IsPrefix(head.front())) {
    out.prefix = head.front();
    head.remove_prefix(1);
    if (head.empty()) {
      if (count < 2) {
        // A lone punctuation character is a command of its own (unknown to
        // both daemons), so it is answered rather than met with silence.
        out.prefix = 0;
        head = tokens[0];
      } else {
        head = tokens[1];
        next = 2;
      }
    }
  }
  out.kind = CommandLine::Kind::kCommand;
  if (head.front() == '\\') {
    out.long_form = true;
    out.name = head.substr(1);
  } else {
    out.name = head.substr(0, 1);
    if (head.size() > 1) out.args.push_back(head.substr(1));
  }
  for (; next < count; ++next) out.args.push_back(tokens[next]);
  if (overflowed) out.args.push_back({});  // marks the list overflowed
  return out;
}

}  // namespace zazo::zazod
