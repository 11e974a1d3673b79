#include "host/zazod/serial/gs232_protocol.h"

#include <gtest/gtest.h>

#include <string>

namespace zazo::zazod {
namespace {

using Reply = Gs232Request::Reply;
using Op = SerialRotorOp;

struct ParseCase {
  std::string line;
  Reply reply;
  Op op;
  double azimuth = -1;  // -1: none
  double elevation = -1;
};

TEST(Gs232ProtocolTest, ParsesWhatTrackersAndHamlibSend) {
  const ParseCase cases[] = {
      // Reads.
      {"C", Reply::kAzimuth, Op::kReadPosition},
      {"B", Reply::kElevation, Op::kReadPosition},
      {"C2", Reply::kPosition, Op::kReadPosition},
      {"c2", Reply::kPosition, Op::kReadPosition},
      {" C2 ", Reply::kPosition, Op::kReadPosition},
      // Targets, as hamlib formats them ("W%03u %03u") and as typed.
      {"W180 030", Reply::kNone, Op::kSetTarget, 180, 30},
      {"W450 180", Reply::kNone, Op::kSetTarget, 450, 180},
      {"W000 000", Reply::kNone, Op::kSetTarget, 0, 0},
      {"W90  5", Reply::kNone, Op::kSetTarget, 90, 5},
      {"M270", Reply::kNone, Op::kSetTarget, 270},
      {"M 7", Reply::kNone, Op::kSetTarget, 7},
      // Stops and turns.
      {"S", Reply::kNone, Op::kStop},
      {"A", Reply::kNone, Op::kStopAzimuth},
      {"E", Reply::kNone, Op::kStopElevation},
      {"R", Reply::kNone, Op::kTurnRight},
      {"L", Reply::kNone, Op::kTurnLeft},
      {"U", Reply::kNone, Op::kTurnUp},
      {"D", Reply::kNone, Op::kTurnDown},
      // Speed and blank lines: nothing to do, nothing sent (hamlib's GS-232B
      // backend sends a second CR after every set command).
      {"X2", Reply::kNone, Op::kNone},
      {"X4", Reply::kNone, Op::kNone},
      {"", Reply::kNone, Op::kNone},
      {"   ", Reply::kNone, Op::kNone},
      // Out of the controller's ranges, malformed, unknown: "?>".
      {"M451", Reply::kError, Op::kNone},
      {"W180 181", Reply::kError, Op::kNone},
      {"W1800 030", Reply::kError, Op::kNone},
      {"W180", Reply::kError, Op::kNone},
      {"W180030", Reply::kError, Op::kNone},
      {"W180 030 5", Reply::kError, Op::kNone},
      {"W-10 030", Reply::kError, Op::kNone},
      {"M", Reply::kError, Op::kNone},
      {"M18.5", Reply::kError, Op::kNone},
      {"X5", Reply::kError, Op::kNone},
      {"C3", Reply::kError, Op::kNone},
      {"P45", Reply::kError, Op::kNone},
      {"Z", Reply::kError, Op::kNone},
      {"SS", Reply::kError, Op::kNone},
      {std::string("C\0", 2), Reply::kError, Op::kNone},
      {"\x01"
       "C2",
       Reply::kError, Op::kNone},
      {"C2\xff", Reply::kError, Op::kNone},
      {"\x1b[A", Reply::kError, Op::kNone},
      {std::string(300, 'W'), Reply::kError, Op::kNone},
  };
  for (const ParseCase& c : cases) {
    SCOPED_TRACE("line '" + c.line + "'");
    Gs232Request r = ParseGs232(c.line);
    EXPECT_EQ(r.reply, c.reply);
    EXPECT_EQ(r.command.op, c.op);
    EXPECT_EQ(r.command.azimuth.value_or(-1), c.azimuth);
    EXPECT_EQ(r.command.elevation.value_or(-1), c.elevation);
  }
}

TEST(Gs232ProtocolTest, FormatsPositionsAsEachModelAnswers) {
  struct Case {
    Gs232Model model;
    Reply read;
    int azimuth;
    int elevation;
    std::string bytes;
  };
  const Case cases[] = {
      // GS-232A: what hamlib's -m 601 parses ("+0%d+0%d" up to LF).
      {Gs232Model::kA, Reply::kPosition, 180, 30, "+0180+0030\r\n"},
      {Gs232Model::kA, Reply::kAzimuth, 5, 30, "+0005\r\n"},
      {Gs232Model::kA, Reply::kElevation, 5, 30, "+0030\r\n"},
      // GS-232B: what the controller sends and -m 603 parses ("AZ=%d EL=%d").
      {Gs232Model::kB, Reply::kPosition, 180, 30, "AZ=180  EL=030\r\n"},
      {Gs232Model::kB, Reply::kAzimuth, 359, 0, "AZ=359\r\n"},
      {Gs232Model::kB, Reply::kElevation, 359, 90, "EL=090\r\n"},
      // A reading beyond the controller's ranges (the elevation extrapolates
      // below the Down point) shows the end of the range.
      {Gs232Model::kB, Reply::kPosition, 0, -2, "AZ=000  EL=000\r\n"},
      {Gs232Model::kA, Reply::kPosition, 0, 183, "+0000+0180\r\n"},
      // Nothing for what is not a read.
      {Gs232Model::kB, Reply::kNone, 1, 2, ""},
      {Gs232Model::kA, Reply::kError, 1, 2, ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FormatGs232Position(c.model, c.read, c.azimuth, c.elevation), c.bytes);
  }
}

}  // namespace
}  // namespace zazo::zazod
