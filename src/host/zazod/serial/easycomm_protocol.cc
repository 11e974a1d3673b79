/*
 * Translates Easycomm lines into rotor commands and the rotor's position into reply text.
 * HandleLine drives it: ParseEasycomm sorts a line's tokens into commands, reads and ignored ones,
 * the commands are executed in order, and then the reads are answered from last_read(). A position
 * read is queued behind the line's other commands, so the reply must not be formatted before the
 * loop ends. Ignored tokens and refused commands end up together in the reply's problem text,
 * never in its bytes.
 */
#include "host/zazod/serial/easycomm_protocol.h"

#include <algorithm>
#include <cstdio>
#include <optional>

#include "host/common/number_parse.h"

namespace zazo::zazod {
namespace {

bool IsSeparator(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == ';'; }

SerialRotorCommand Op(SerialRotorOp op) { return SerialRotorCommand{op, {}, {}}; }

}  // namespace

EasycommRequest ParseEasycomm(std::string_view line) {
  EasycommRequest request;
  for (char c : line) {
    unsigned char u = static_cast<unsigned char>(c);
    // Tab, CR and LF pass as separators; DEL (0x7f) is refused with the non-ASCII bytes. Returning
    // here, before any token is parsed, keeps a garbled line from being acted on in part.
    if ((u < 0x20 && !IsSeparator(c)) || u >= 0x7f) {
      request.ignored.emplace_back("(a line with control or non-ASCII bytes)");
      return request;
    }
  }
  // An index and not a pointer, because later push_backs may move the commands. "AZ180 ML EL30"
  // yields the target 180/30 first and the left turn second; a repeated AZ overwrites the earlier
  // value.
  std::optional<std::size_t> target_at;  // index of the kSetTarget command
  auto set = [&](bool azimuth, double value) {
    if (!target_at) {
      target_at = request.commands.size();
      request.commands.push_back(Op(SerialRotorOp::kSetTarget));
    }
    (azimuth ? request.commands[*target_at].azimuth : request.commands[*target_at].elevation) =
        value;
  };
  std::size_t i = 0;
  while (i < line.size()) {
    if (IsSeparator(line[i])) {
      ++i;
      continue;
    }
    std::size_t end = i;
    while (end < line.size() && !IsSeparator(line[end])) ++end;
    std::string token(line.substr(i, end - i));
    i = end;
    for (char& c : token) {
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    }
    const std::string_view t = token;
    const std::string_view head = t.substr(0, 2);
    const std::string_view value = t.size() > 2 ? t.substr(2) : std::string_view();
    // The bare words are tested before the two-letter prefix: "AZ" is a read, "AZ180.0" a target
    // with the value "180.0".
    if (t == "AZ") {
      request.reads.push_back(EasycommRead::kAzimuth);
    } else if (t == "EL") {
      request.reads.push_back(EasycommRead::kElevation);
    } else if (head == "AZ" || head == "EL") {
      if (std::optional<double> degrees = ParseNumber(value)) {
        set(head == "AZ", *degrees);
      } else {
        // A value that does not parse drops this token alone; a valid one for the other axis in
        // the same line still applies.
        request.ignored.push_back(token);
      }
    } else if (t == "VE") {
      request.reads.push_back(EasycommRead::kVersion);
    } else if (t == "SA") {
      request.commands.push_back(Op(SerialRotorOp::kStopAzimuth));
    } else if (t == "SE") {
      request.commands.push_back(Op(SerialRotorOp::kStopElevation));
    } else if (t == "ML") {
      request.commands.push_back(Op(SerialRotorOp::kTurnLeft));
    } else if (t == "MR") {
      request.commands.push_back(Op(SerialRotorOp::kTurnRight));
    } else if (t == "MU") {
      request.commands.push_back(Op(SerialRotorOp::kTurnUp));
    } else if (t == "MD") {
      request.commands.push_back(Op(SerialRotorOp::kTurnDown));
    } else if (t == "PARK") {
      request.commands.push_back(Op(SerialRotorOp::kPark));
    } else {
      // The cut keeps a long unknown token from filling the problem text.
      request.ignored.push_back(token.size() > 24 ? token.substr(0, 24) + "..." : token);
    }
  }
  // SA and SE together are an all stop (hamlib's stop sends "SA SE"): one
  // stop that ends tracking, where each alone stops one axis.
  auto find = [&](SerialRotorOp op) {
    for (std::size_t k = 0; k < request.commands.size(); ++k) {
      if (request.commands[k].op == op) return k;
    }
    // The size stands for "not found", one past the last valid index.
    return request.commands.size();
  };
  const std::size_t stop_az = find(SerialRotorOp::kStopAzimuth);
  const std::size_t stop_el = find(SerialRotorOp::kStopElevation);
  if (stop_az < request.commands.size() && stop_el < request.commands.size()) {
    // The earlier stop becomes the all stop and the later one is erased: "SA ML SE" leaves stop,
    // then turn left. Erasing shifts the commands behind it, so `target_at` must not be used from
    // here on.
    request.commands[std::min(stop_az, stop_el)].op = SerialRotorOp::kStop;
    request.commands.erase(request.commands.begin() +
                           static_cast<std::ptrdiff_t>(std::max(stop_az, stop_el)));
  }
  // One position read serves both AZ and EL. A line that asks for the version alone needs no
  // position and queues none.
  for (EasycommRead read : request.reads) {
    if (read != EasycommRead::kVersion) {
      // The reads are answered from one position, after the line's commands.
      request.commands.push_back(Op(SerialRotorOp::kReadPosition));
      break;
    }
  }
  return request;
}

std::string FormatEasycommReply(const std::vector<EasycommRead>& reads, int azimuth, int elevation,
                                std::string_view version) {
  std::string out;
  for (EasycommRead read : reads) {
    if (!out.empty()) out += ' ';
    char text[32];
    switch (read) {
      case EasycommRead::kAzimuth:
        // Positions come in whole degrees, so the decimal is fixed: 180 is sent as "AZ180.0".
        std::snprintf(text, sizeof text, "AZ%d.0", azimuth);
        out += text;
        break;
      case EasycommRead::kElevation:
        std::snprintf(text, sizeof text, "EL%d.0", elevation);
        out += text;
        break;
      case EasycommRead::kVersion:
        out += "VE";
        out += version;
        break;
    }
  }
  if (!out.empty()) out += '\n';
  return out;
}

SerialReply EasycommCommandSet::HandleLine(std::string_view text, SerialRotorLine& line) {
  EasycommRequest request = ParseEasycomm(text);
  for (const SerialRotorCommand& c : request.commands) {
    // A refusal does not end the loop: the line's remaining commands, its position read included,
    // are still executed.
    if (Status executed = line.Execute(c); !executed.ok()) {
      request.ignored.push_back(executed.message());
    }
  }
  SerialReply reply;
  for (const std::string& ignored : request.ignored) {
    // Two entries, FOO and BAR, read "ignored: FOO, BAR".
    reply.problem += (reply.problem.empty() ? "ignored: " : ", ") + ignored;
  }
  const RotorService::Position& p = line.last_read();
  reply.bytes = FormatEasycommReply(request.reads, p.azimuth, p.elevation, version_);
  return reply;
}

namespace {

std::unique_ptr<SerialCommandSet> MakeEasycomm(const SerialCommandSetConfig& config) {
  return std::make_unique<EasycommCommandSet>(config.version);
}

}  // namespace

// The row is filled by position. The two empty fields and the 0 stand where the GS-232 row has its
// model names, their help text and a 1, as this set has no models to choose from.
const SerialCommandSetKind kEasycommCommandSetKind = {
    "Easycomm", "easycomm",   "the Easycomm II command set (hamlib rotctl -m 202)", {}, {},
    0,          MakeEasycomm,
};

}  // namespace zazo::zazod
