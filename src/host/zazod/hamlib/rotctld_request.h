#ifndef ZAZO_HOST_ZAZOD_HAMLIB_ROTCTLD_REQUEST_H_
#define ZAZO_HOST_ZAZOD_HAMLIB_ROTCTLD_REQUEST_H_

#include <string_view>

#include "host/zazod/hamlib/command_line.h"

namespace zazo::zazod {

// One rotctld request line, parsed and checked in full: what to do, with
// its arguments as numbers, or the code it is refused with. Views point
// into the line, which must outlive the request.
struct RotctldRequest {
  enum class Op {
    kNone,     // blank or comment line: no reply
    kRefused,  // answered with `code` and nothing else
    kGetPos,
    kSetPos,
    kStop,
    kPark,
    kMove,  // M: turn one axis by hand
    kGetInfo,
    kGetStatus,
    kDumpState,
    kDumpCaps,
    kQuit,
  };
  Op op = Op::kNone;
  int code = 0;  // kRefused
  char prefix = 0;
  std::string_view long_name;  // the command's long name (what the reply echoes)
  ArgList args;
  double azimuth = 0;    // kSetPos: finite numbers; the ranges are checked where
  double elevation = 0;  // they are known, on the driver thread
  // kMove: hamlib's direction, one of kMoveUp, kMoveDown, kMoveLeft,
  // kMoveRight; the speed is read and checked, and not used (the rotor
  // turns at its one speed).
  int direction = 0;

  // Whether the request goes to the driver thread; the others are answered
  // from the parse and the snapshot.
  bool changes_driver() const {
    return op == Op::kSetPos || op == Op::kStop || op == Op::kPark || op == Op::kMove;
  }
};

// hamlib's move directions (ROT_MOVE_UP, ..._DOWN, ..._LEFT or CCW,
// ..._RIGHT or CW).
inline constexpr int kMoveUp = 2;
inline constexpr int kMoveDown = 4;
inline constexpr int kMoveLeft = 8;
inline constexpr int kMoveRight = 16;

// Parses one line (without its '\n') of hamlib 4.5's rotctld protocol.
// Touches no driver and allocates nothing.
RotctldRequest ParseRotctldLine(std::string_view line);

}  // namespace zazo::zazod

#endif  // ZAZO_HOST_ZAZOD_HAMLIB_ROTCTLD_REQUEST_H_
