#ifndef ZAZO_HOST_ZAZOD_HAMLIB_COMMAND_TABLE_H_
#define ZAZO_HOST_ZAZOD_HAMLIB_COMMAND_TABLE_H_

#include <array>
#include <cstddef>
#include <string_view>

#include "host/zazod/hamlib/command_line.h"
#include "host/zazod/hamlib/hamlib_reply.h"

namespace zazo::zazod {

// One command of a hamlib daemon's protocol, as its table lists it.
template <typename Op>
struct CommandSpec {
  char short_name;  // 0: long form only; bytes above 0x7f as hamlib numbers them
  std::string_view long_name;
  int arg_count;  // -1: not checked (unsupported commands)
  Op op;          // Op::kRefused: known to hamlib, not available here
};

template <typename Op, std::size_t N>
const CommandSpec<Op>* FindCommand(const std::array<CommandSpec<Op>, N>& table,
                                   const CommandLine& cl) {
  for (const CommandSpec<Op>& c : table) {
    if (cl.long_form ? c.long_name == cl.name
                     : (c.short_name != 0 && cl.name.size() == 1 && cl.name[0] == c.short_name)) {
      return &c;
    }
  }
  return nullptr;
}

// What every request of both daemons goes through first: the line split
// into `cl`, a blank line left as Op::kNone, and an invalid line, an
// unknown command or one not available here refused with hamlib's code.
// Returns the command when its own arguments are still to be checked.
template <typename Request, std::size_t N>
const CommandSpec<typename Request::Op>* BeginRequest(
    std::string_view line, const std::array<CommandSpec<typename Request::Op>, N>& table,
    Request& r, CommandLine& cl) {
  using Op = typename Request::Op;
  cl = SplitCommandLine(line);
  if (cl.kind == CommandLine::Kind::kNone) return nullptr;
  r.op = Op::kRefused;
  if (cl.kind == CommandLine::Kind::kInvalid) {
    r.code = kRigEinval;  // answered with the bare code: the line is not echoed
    return nullptr;
  }
  r.prefix = cl.prefix;
  r.args = cl.args;
  const CommandSpec<Op>* command = FindCommand(table, cl);
  if (command == nullptr) {
    r.long_name = cl.name;
    r.code = kRigEnimpl;
    return nullptr;
  }
  r.long_name = command->long_name;
  if (command->op == Op::kRefused) {
    r.code = kRigEnavail;
    return nullptr;
  }
  return command;
}

// The command a parsed request counts under: its long name from the table,
// "unknown" for a command the table lacks (whose name is the client's),
// "invalid" for a line that did not split; empty for a blank line.
template <typename Request>
std::string_view RequestCommand(const Request& r) {
  using Op = typename Request::Op;
  if (r.op == Op::kNone) return {};
  if (r.op == Op::kRefused && r.code == kRigEnimpl) return "unknown";
  if (r.long_name.empty()) return "invalid";
  return r.long_name;
}

}  // namespace zazo::zazod

#endif  // ZAZO_HOST_ZAZOD_HAMLIB_COMMAND_TABLE_H_
