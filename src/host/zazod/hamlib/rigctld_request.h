#ifndef ZAZO_HOST_ZAZOD_HAMLIB_RIGCTLD_REQUEST_H_
#define ZAZO_HOST_ZAZOD_HAMLIB_RIGCTLD_REQUEST_H_

#include <cstdint>
#include <optional>
#include <string_view>

#include "host/zazod/driver/radio_side.h"
#include "host/zazod/hamlib/command_line.h"

namespace zazo::zazod {

// One rigctld request line, parsed and checked in full: what to do, with
// its arguments as values, or the code it is refused with. Views point into
// the line, which must outlive the request.
struct RigctldRequest {
  enum class Op {
    kNone,       // blank or comment line: no reply
    kRefused,    // answered with `code` and nothing else
    kListModes,  // "M ?" and "X ?"
    kListVfos,   // "V ?"
    kSetFreq,
    kGetFreq,
    kSetMode,
    kGetMode,
    kSetSplitFreq,
    kGetSplitFreq,
    kSetSplitMode,
    kGetSplitMode,
    kSetSplitFreqMode,  // K: I and X in one
    kGetSplitFreqMode,  // k
    kSetSplitVfo,
    kGetSplitVfo,
    kSetVfo,
    kGetVfo,
    kGetInfo,
    kChkVfo,
    kDumpState,
    kGetPowerstat,
    kSetPowerstat,
    kGetLockMode,
    kQuit,
  };
  Op op = Op::kNone;
  int code = 0;  // kRefused
  char prefix = 0;
  std::string_view long_name;  // the command's long name (what the reply echoes)
  ArgList args;
  std::uint32_t hz = 0;   // kSetFreq, kSetSplitFreq, kSetSplitFreqMode: inside a radio band
  std::string_view mode;  // kSetMode, kSetSplitMode, kSetSplitFreqMode: a known token
  long passband = 0;      // ... and its passband, -1 or more
  bool on = false;        // kSetSplitVfo (split), kSetPowerstat (power)
  std::string_view vfo;   // kSetSplitVfo (TX VFO), kSetVfo: a known VFO name
  // kSetVfo: the side the name selects; none for currVFO (the side in force).
  std::optional<RadioSide> side;
  bool outside_bands = false;  // refused: a frequency no radio band holds

  // Whether the request goes to the driver thread; the others are answered
  // from the parse and the snapshot.
  bool changes_driver() const {
    switch (op) {
      case Op::kSetFreq:
      case Op::kSetSplitFreq:
      case Op::kSetMode:
      case Op::kSetSplitMode:
      case Op::kSetSplitFreqMode:
      case Op::kSetSplitVfo:
      case Op::kSetPowerstat:
        return true;
      default:
        return false;
    }
  }
};

// Parses one line (without its '\n') of hamlib 4.5's rigctld protocol (non-
// VFO mode). Touches no driver and allocates nothing.
RigctldRequest ParseRigctldLine(std::string_view line);

// The VFO names S accepts as its TX VFO.
extern const std::string_view kVfoNames[16];

// The names V accepts, in the order "V ?" lists them, and the side each
// selects (none: currVFO, the side in force). A VFO that is neither side
// (VFOC, MEM, SubB, ...) is refused rather than taken for one.
struct VfoChoice {
  std::string_view name;
  std::optional<RadioSide> side;
};
extern const VfoChoice kVfoChoices[7];

}  // namespace zazo::zazod

#endif  // ZAZO_HOST_ZAZOD_HAMLIB_RIGCTLD_REQUEST_H_
