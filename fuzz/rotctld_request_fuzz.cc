// The rotctld parser alone, on any bytes cut into lines: no driver, no
// session. Each line's request must agree with the line: a blank line asks
// nothing; a request for the driver is one of P, S, K and M with exactly
// its arguments, P's two finite numbers as the line spells them (a decimal
// comma a point), M's direction one of hamlib's four; every view the
// request holds lies inside the line (or is a command's own name); a
// refusal carries a known code. Parsing twice gives the same request.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz_check.h"
#include "hamlib_line_checks.h"
#include "host/common/number_parse.h"
#include "host/zazod/hamlib/rotctld_request.h"

namespace {

using zazo::zazod::RotctldRequest;

bool Inside(std::string_view part, std::string_view whole) {
  return part.empty() ||
         (part.data() >= whole.data() && part.data() + part.size() <= whole.data() + whole.size());
}

void CheckLine(std::string_view line) {
  const RotctldRequest r = zazo::zazod::ParseRotctldLine(line);
  const zazo::zazod::CommandLine cl = zazo::zazod::SplitCommandLine(line);
  ZAZO_FUZZ_CHECK((r.op == RotctldRequest::Op::kNone) ==
                  (cl.kind == zazo::zazod::CommandLine::Kind::kNone));
  for (std::string_view a : r.args) ZAZO_FUZZ_CHECK(Inside(a, line));
  if (r.op == RotctldRequest::Op::kRefused) {
    ZAZO_FUZZ_CHECK(zazo::fuzz::IsKnownCode(r.code) && r.code < 0);
  }
  if (r.changes_driver()) {
    const std::size_t wanted =
        r.op == RotctldRequest::Op::kSetPos || r.op == RotctldRequest::Op::kMove ? 2 : 0;
    ZAZO_FUZZ_CHECK(r.args.size() == wanted && !r.args.overflowed());
  }
  if (r.op == RotctldRequest::Op::kSetPos) {
    ZAZO_FUZZ_CHECK(std::isfinite(r.azimuth) && std::isfinite(r.elevation));
    ZAZO_FUZZ_CHECK(zazo::zazod::ParseHamlibNumber(r.args[0]) == r.azimuth);
    ZAZO_FUZZ_CHECK(zazo::zazod::ParseHamlibNumber(r.args[1]) == r.elevation);
  }
  if (r.op == RotctldRequest::Op::kMove) {
    ZAZO_FUZZ_CHECK(r.direction == zazo::zazod::kMoveUp || r.direction == zazo::zazod::kMoveDown ||
                    r.direction == zazo::zazod::kMoveLeft ||
                    r.direction == zazo::zazod::kMoveRight);
  }
  const RotctldRequest again = zazo::zazod::ParseRotctldLine(line);
  ZAZO_FUZZ_CHECK(again.op == r.op && again.code == r.code && again.prefix == r.prefix &&
                  again.long_name == r.long_name && again.args.size() == r.args.size());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  zazo::fuzz::ForEachInputLine(std::string_view(reinterpret_cast<const char*>(data), size),
                               CheckLine);
  return 0;
}
