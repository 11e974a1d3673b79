#ifndef ZAZO_FUZZ_HAMLIB_LINE_CHECKS_H_
#define ZAZO_FUZZ_HAMLIB_LINE_CHECKS_H_

// What every rotctld and rigctld reply must look like, whatever the request:
// shared by the two line handler fuzz targets.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_check.h"
#include "host/common/logger.h"
#include "host/zazod/hamlib/command_line.h"
#include "host/zazod/hamlib/hamlib_reply.h"
#include "host/zazod/net/line_framer.h"
#include "host/zazod/net/line_handler.h"

namespace zazo::fuzz {

// The handlers echo a request's arguments at most once; everything else in a
// reply is a fixed text (the longest is rigctld's dump_state block).
inline constexpr std::size_t kMaxFixedReply = 2048;

// The codes a reply may carry.
inline bool IsKnownCode(int code) {
  using namespace zazod;
  return code == kRigOk || code == kRigEinval || code == kRigEnimpl || code == kRigEio ||
         code == kRigEproto || code == kRigErjcted || code == kRigEnavail;
}

// The code of the "RPRT <code>\n" that ends `reply`, if it ends so.
inline std::optional<int> FinalReport(std::string_view reply) {
  if (reply.size() < 2 || reply.back() != '\n') return std::nullopt;
  std::string_view body = reply.substr(0, reply.size() - 1);
  const std::size_t start = body.rfind("RPRT ");
  if (start == std::string_view::npos) return std::nullopt;
  std::string_view number = body.substr(start + 5);
  if (number.empty() || number.size() > 4) return std::nullopt;
  bool negative = number.front() == '-';
  if (negative) number.remove_prefix(1);
  if (number.empty()) return std::nullopt;
  int code = 0;
  for (char c : number) {
    if (c < '0' || c > '9') return std::nullopt;
    code = code * 10 + (c - '0');
  }
  return negative ? -code : code;
}

// Checks that hold for every reply of either protocol; `line` is the request.
inline void CheckReplyShape(std::string_view line, const zazod::LineReply& reply) {
  const zazod::CommandLine cl = zazod::SplitCommandLine(line);
  ZAZO_FUZZ_CHECK(reply.bytes.size() <= line.size() + kMaxFixedReply);
  for (char c : reply.bytes) {
    const auto u = static_cast<unsigned char>(c);
    // Text only: no NUL or other control byte ever goes back to a client,
    // and none that the request carried is echoed.
    ZAZO_FUZZ_CHECK(c == '\n' || (u >= 0x20 && u != 0x7f));
  }
  if (!reply.bytes.empty()) ZAZO_FUZZ_CHECK(reply.bytes.back() == '\n');
  switch (cl.kind) {
    case zazod::CommandLine::Kind::kNone:
      ZAZO_FUZZ_CHECK(reply.bytes.empty() && !reply.close && reply.code == 0);
      return;
    case zazod::CommandLine::Kind::kInvalid:
      ZAZO_FUZZ_CHECK(reply.bytes == zazod::Rprt(zazod::kRigEinval) && !reply.close &&
                      reply.code == zazod::kRigEinval);
      return;
    case zazod::CommandLine::Kind::kCommand:
      break;
  }
  if (reply.close) {
    // Only a quit closes the connection.
    ZAZO_FUZZ_CHECK(cl.long_form ? cl.name == "quit" : (cl.name == "q" || cl.name == "Q"));
  }
  // The code the server logs is the one the client reads; a reply without a
  // report (values of a get, nothing after a quit) carries 0.
  const std::optional<int> report = FinalReport(reply.bytes);
  ZAZO_FUZZ_CHECK(reply.code == report.value_or(0));
  if (report) ZAZO_FUZZ_CHECK(IsKnownCode(*report));
  if (cl.prefix != 0 && !reply.bytes.empty() && !reply.close &&
      !reply.bytes.starts_with("ChkVFO: ")) {
    // Extended protocol: the command's own record first, the report last
    // (hamlib's rigctld answers a quit and chk_vfo the same in both forms).
    ZAZO_FUZZ_CHECK(reply.bytes.find(':') != std::string::npos);
    ZAZO_FUZZ_CHECK(report.has_value());
  }
}

// Calls `check` on each '\n'-separated line of a fuzzer's input, the last
// one even without its '\n'.
template <typename Check>
void ForEachInputLine(std::string_view input, Check check) {
  while (!input.empty()) {
    const std::size_t newline = input.find('\n');
    check(input.substr(0, newline));
    if (newline == std::string_view::npos) break;
    input.remove_prefix(newline + 1);
  }
}

// Cuts `input` into request lines as a connection does, feeding the framer
// `chunk` bytes at a time (one read each), and checks what it gives against a
// plain split at '\n', whatever the chunking: every line up to `max_line`
// bytes exactly, one kTooLong for each longer one (for a trailing half line
// only once it is too long already), and never more than `max_line` plus one
// read held. Returns the lines.
inline std::vector<std::string> FrameLines(std::string_view input, std::size_t chunk,
                                           std::size_t max_line) {
  using Item = zazod::LineFramer::Item;
  std::vector<std::string> lines;
  std::size_t too_long = 0;
  zazod::LineFramer framer(max_line);
  for (std::size_t pos = 0; pos < input.size(); pos += chunk) {
    const std::string_view read = input.substr(pos, chunk);
    framer.Feed(read);
    while (std::optional<Item> item = framer.Next()) {
      if (item->kind == Item::Kind::kTooLong) {
        ZAZO_FUZZ_CHECK(item->line.empty());
        ++too_long;
      } else {
        lines.emplace_back(item->line);
      }
    }
    ZAZO_FUZZ_CHECK(framer.pending() <= max_line + read.size());
  }

  std::size_t expected_lines = 0, expected_too_long = 0;
  std::string_view rest = input;
  for (std::size_t newline; (newline = rest.find('\n')) != std::string_view::npos;
       rest.remove_prefix(newline + 1)) {
    if (newline > max_line) {
      ++expected_too_long;
    } else {
      ZAZO_FUZZ_CHECK(expected_lines < lines.size() &&
                      lines[expected_lines] == rest.substr(0, newline));
      ++expected_lines;
    }
  }
  if (rest.size() > max_line) ++expected_too_long;
  ZAZO_FUZZ_CHECK(lines.size() == expected_lines && too_long == expected_too_long);
  ZAZO_FUZZ_CHECK(framer.pending() == (rest.size() > max_line ? 0 : rest.size()));
  return lines;
}

// Log lines are one line each, short, and carry nothing a client could use
// to forge another line; checked lines are dropped.
inline void CheckLog(zazod::MemoryLogger& log) {
  for (const std::string& line : log.lines) {
    ZAZO_FUZZ_CHECK(!line.empty() && line.size() <= 512);
    for (char c : line) ZAZO_FUZZ_CHECK(static_cast<unsigned char>(c) >= 0x20 && c != 0x7f);
  }
  log.lines.clear();
}

}  // namespace zazo::fuzz

#endif  // ZAZO_FUZZ_HAMLIB_LINE_CHECKS_H_
