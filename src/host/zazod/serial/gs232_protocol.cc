/*
 * Serves the GS-232 command set, one request per line. ParseGs232 turns a line into a request made
 * of one rotor command and the kind of reply it wants; HandleLine executes the command and then
 * formats last_read() in the chosen model's style. Unreadable lines and refused commands get the
 * same error reply on the wire, and the reason goes into the second field of SerialReply. Parsing
 * touches no rotor state, so a malformed target is turned away before anything is executed.
 */
#include "host/zazod/serial/gs232_protocol.h"

#include <algorithm>
#include <cstdio>
#include <optional>

namespace zazo::zazod {
namespace {

// Both limits are inclusive and serve twice: ParseTarget refuses a target above them, and
// FormatGs232Position clamps readings to them, which also keeps the numbers at three digits.
constexpr int kMaxAzimuth = 450;
constexpr int kMaxElevation = 180;

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view Trim(std::string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
  return s;
}

// One to three decimal digits at the front of `s`, consumed.
std::optional<int> TakeDegrees(std::string_view& s) {
  int value = 0;
  std::size_t n = 0;
  while (n < s.size() && n < 3 && s[n] >= '0' && s[n] <= '9') {
    value = value * 10 + (s[n] - '0');
    ++n;
  }
  // A fourth digit is refused rather than left over, so "1800" does not pass as 180. On failure
  // `s` is unchanged.
  if (n == 0 || (n < s.size() && s[n] >= '0' && s[n] <= '9')) return std::nullopt;
  s.remove_prefix(n);
  return value;
}

Gs232Request Command(SerialRotorOp op) {
  Gs232Request r;
  r.command.op = op;
  return r;
}

Gs232Request Read(Gs232Request::Reply what) {
  // A read is a command too: it has to be executed before last_read() is formatted.
  Gs232Request r = Command(SerialRotorOp::kReadPosition);
  r.reply = what;
  return r;
}

Gs232Request Error() {
  Gs232Request r;
  r.reply = Gs232Request::Reply::kError;
  return r;
}

// "aaa" or "aaa eee" after M or W.
Gs232Request ParseTarget(std::string_view args, bool with_elevation) {
  std::optional<int> az = TakeDegrees(args);
  if (!az || *az > kMaxAzimuth) return Error();
  std::optional<int> el;
  if (with_elevation) {
    // The blank is required: "W180 045" is a target, while "W180" ends here with nothing left for
    // the elevation.
    if (args.empty() || !IsBlank(args.front())) return Error();
    args = Trim(args);
    el = TakeDegrees(args);
    if (!el || *el > kMaxElevation) return Error();
  }
  // Catches leftovers such as the second number in "M180 045", since M takes an azimuth alone.
  // Trailing blanks were trimmed by the caller.
  if (!args.empty()) return Error();
  Gs232Request r = Command(SerialRotorOp::kSetTarget);
  r.command.azimuth = *az;
  if (el) r.command.elevation = *el;
  return r;
}

}  // namespace

Gs232Request ParseGs232(std::string_view raw) {
  for (char c : raw) {
    unsigned char u = static_cast<unsigned char>(c);
    // Tab is the one control byte let through. A CR or LF still on the line makes it an error, so
    // the caller has to strip the terminator.
    if ((u < 0x20 && c != '\t') || u >= 0x7f) return Error();
  }
  std::string upper(Trim(raw));
  std::transform(upper.begin(), upper.end(), upper.begin(),
                 [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; });
  // `line` and the arguments cut from it point into `upper`, which must stay alive and unchanged
  // while they are parsed. The request keeps numbers, not views.
  std::string_view line = upper;
  if (line.empty()) return {};
  if (line == "C") return Read(Gs232Request::Reply::kAzimuth);
  if (line == "B") return Read(Gs232Request::Reply::kElevation);
  if (line == "C2") return Read(Gs232Request::Reply::kPosition);
  if (line == "S") return Command(SerialRotorOp::kStop);
  if (line == "A") return Command(SerialRotorOp::kStopAzimuth);
  if (line == "E") return Command(SerialRotorOp::kStopElevation);
  if (line == "R") return Command(SerialRotorOp::kTurnRight);
  if (line == "L") return Command(SerialRotorOp::kTurnLeft);
  if (line == "U") return Command(SerialRotorOp::kTurnUp);
  if (line == "D") return Command(SerialRotorOp::kTurnDown);
  // X1 to X4 are accepted without effect on the request, which stays the same default one as for
  // an empty line; X5 falls through to the error.
  if (line.size() == 2 && line[0] == 'X' && line[1] >= '1' && line[1] <= '4') return {};
  // Trimming after the letter makes "M180" and "M 180" equal.
  if (line[0] == 'M') return ParseTarget(Trim(line.substr(1)), false);
  if (line[0] == 'W') return ParseTarget(Trim(line.substr(1)), true);
  return Error();
}

std::string FormatGs232Position(Gs232Model model, Gs232Request::Reply read, int azimuth,
                                int elevation) {
  // A reading of -5 is reported as 000.
  const int az = std::clamp(azimuth, 0, kMaxAzimuth);
  const int el = std::clamp(elevation, 0, kMaxElevation);
  char text[32];
  const bool a = model == Gs232Model::kA;
  switch (read) {
    case Gs232Request::Reply::kAzimuth:
      std::snprintf(text, sizeof text, a ? "+0%03d\r\n" : "AZ=%03d\r\n", az);
      break;
    case Gs232Request::Reply::kElevation:
      std::snprintf(text, sizeof text, a ? "+0%03d\r\n" : "EL=%03d\r\n", el);
      break;
    case Gs232Request::Reply::kPosition:
      // For 180 and 45, model A sends "+0180+0045" and model B "AZ=180  EL=045".
      std::snprintf(text, sizeof text, a ? "+0%03d+0%03d\r\n" : "AZ=%03d  EL=%03d\r\n", az, el);
      break;
    default:
      return {};
  }
  return text;
}

SerialReply Gs232CommandSet::HandleLine(std::string_view text, SerialRotorLine& line) {
  Gs232Request request = ParseGs232(text);
  if (request.reply == Gs232Request::Reply::kError) {
    return {std::string(kGs232ErrorReply), "not a command this controller knows"};
  }
  if (Status executed = line.Execute(request.command); !executed.ok()) {
    return {std::string(kGs232ErrorReply), executed.message()};
  }
  // Fetched after Execute, so that a position read in this request has already run.
  const RotorService::Position& p = line.last_read();
  return {FormatGs232Position(model_, request.reply, p.azimuth, p.elevation), {}};
}

SerialReply Gs232CommandSet::RefuseOverlongLine() const {
  // The controller answers what it cannot read with its error reply.
  return {std::string(kGs232ErrorReply), "line too long, skipped"};
}

namespace {

// The order matters: MakeGs232 takes index 0 as model A and any other index as B.
constexpr std::string_view kGs232Models[] = {"A", "B"};

std::unique_ptr<SerialCommandSet> MakeGs232(const SerialCommandSetConfig& config) {
  return std::make_unique<Gs232CommandSet>(config.model == 0 ? Gs232Model::kA : Gs232Model::kB);
}

}  // namespace

const SerialCommandSetKind kGs232CommandSetKind = {
    "GS-232",
    "gs232",
    "the GS-232A/B command set",
    kGs232Models,
    "A or B: answer position reads as the GS-232A does (+0aaa+0eee; hamlib rotctl -m 601) or "
    "the GS-232B (AZ=aaa  EL=eee; rotctl -m 603)",
    1,
    MakeGs232,
};

}  // namespace zazo::zazod
