// The rigctld parser alone, on any bytes cut into lines: no driver, no
// session. Each line's request must agree with the line: a blank line asks
// nothing; a request for the driver has exactly its command's arguments, a
// frequency inside a radio band, a known mode token with a passband from -1
// to 1 MHz, a known VFO name, a 0 or 1 where one is asked; every view lies
// inside the line (V's name among the names V knows); a refusal carries a known code. Parsing twice
// gives the same request.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz_check.h"
#include "hamlib_line_checks.h"
#include "host/common/radio_band.h"
#include "host/zazod/driver/radio_mode.h"
#include "host/zazod/hamlib/rigctld_request.h"

namespace {

using zazo::zazod::RigctldRequest;
using Op = RigctldRequest::Op;

bool Inside(std::string_view part, std::string_view whole) {
  return part.empty() ||
         (part.data() >= whole.data() && part.data() + part.size() <= whole.data() + whole.size());
}

bool KnownVfo(std::string_view name) {
  for (std::string_view v : zazo::zazod::kVfoNames) {
    if (v == name) return true;
  }
  return false;
}

void CheckLine(std::string_view line) {
  const RigctldRequest r = zazo::zazod::ParseRigctldLine(line);
  const zazo::zazod::CommandLine cl = zazo::zazod::SplitCommandLine(line);
  ZAZO_FUZZ_CHECK((r.op == Op::kNone) == (cl.kind == zazo::zazod::CommandLine::Kind::kNone));
  for (std::string_view a : r.args) ZAZO_FUZZ_CHECK(Inside(a, line));
  // V's name is one of the names it knows, held where they are (a
  // connection keeps it after the line is gone); every other view is into
  // the line.
  ZAZO_FUZZ_CHECK(Inside(r.mode, line) && (r.op == Op::kSetVfo || Inside(r.vfo, line)));
  if (r.op == Op::kRefused) ZAZO_FUZZ_CHECK(zazo::fuzz::IsKnownCode(r.code) && r.code < 0);
  ZAZO_FUZZ_CHECK(!r.outside_bands || r.op == Op::kRefused);
  switch (r.op) {
    case Op::kSetFreq:
    case Op::kSetSplitFreq:
      ZAZO_FUZZ_CHECK(r.args.size() == 1 && zazo::zazod::BandOf(r.hz).has_value());
      break;
    case Op::kSetMode:
    case Op::kSetSplitMode:
      ZAZO_FUZZ_CHECK(r.args.size() == 2 && zazo::zazod::NormalPassband(r.mode).has_value());
      ZAZO_FUZZ_CHECK(r.passband >= -1 && r.passband <= 1'000'000);
      break;
    case Op::kSetSplitVfo:
      ZAZO_FUZZ_CHECK(r.args.size() == 2 && KnownVfo(r.vfo));
      break;
    case Op::kSetVfo: {
      bool known = false;
      for (const zazo::zazod::VfoChoice& v : zazo::zazod::kVfoChoices) {
        known = known || (v.name == r.vfo && v.name.data() == r.vfo.data() && v.side == r.side);
      }
      ZAZO_FUZZ_CHECK(r.args.size() == 1 && known);
      break;
    }
    case Op::kSetSplitFreqMode:
      ZAZO_FUZZ_CHECK(r.args.size() == 3 && zazo::zazod::BandOf(r.hz).has_value());
      ZAZO_FUZZ_CHECK(zazo::zazod::NormalPassband(r.mode).has_value());
      ZAZO_FUZZ_CHECK(r.passband >= -1 && r.passband <= 1'000'000);
      break;
    case Op::kSetPowerstat:
      ZAZO_FUZZ_CHECK(r.args.size() == 1);
      break;
    default:
      ZAZO_FUZZ_CHECK(!r.changes_driver());
      break;
  }
  const RigctldRequest again = zazo::zazod::ParseRigctldLine(line);
  ZAZO_FUZZ_CHECK(again.op == r.op && again.code == r.code && again.hz == r.hz &&
                  again.passband == r.passband && again.on == r.on && again.vfo == r.vfo);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  zazo::fuzz::ForEachInputLine(std::string_view(reinterpret_cast<const char*>(data), size),
                               CheckLine);
  return 0;
}
