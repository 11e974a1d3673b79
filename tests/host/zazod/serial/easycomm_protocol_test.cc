#include "host/zazod/serial/easycomm_protocol.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zazo::zazod {
namespace {

// A request as one comparable text: commands as "set(az,el)", "stop-az",
// ...; then "| reads: AZ EL VE"; then "| ignored: ...".
std::string Render(const EasycommRequest& r) {
  std::string out;
  for (const SerialRotorCommand& c : r.commands) {
    if (!out.empty()) out += ' ';
    switch (c.op) {
      case SerialRotorOp::kSetTarget: {
        auto value = [](const std::optional<double>& v) {
          return v ? std::to_string(static_cast<int>(*v * 10)) : std::string("-");
        };
        out += "set(" + value(c.azimuth) + "," + value(c.elevation) + ")";
        break;
      }
      case SerialRotorOp::kReadPosition:
        out += "read";
        break;
      case SerialRotorOp::kStop:
        out += "stop";
        break;
      case SerialRotorOp::kStopAzimuth:
        out += "stop-az";
        break;
      case SerialRotorOp::kStopElevation:
        out += "stop-el";
        break;
      case SerialRotorOp::kTurnLeft:
        out += "left";
        break;
      case SerialRotorOp::kTurnRight:
        out += "right";
        break;
      case SerialRotorOp::kTurnUp:
        out += "up";
        break;
      case SerialRotorOp::kTurnDown:
        out += "down";
        break;
      case SerialRotorOp::kPark:
        out += "park";
        break;
      default:
        out += "?";
        break;
    }
  }
  if (!r.reads.empty()) {
    out += " | reads:";
    for (EasycommRead read : r.reads) {
      out += read == EasycommRead::kAzimuth     ? " AZ"
             : read == EasycommRead::kElevation ? " EL"
                                                : " VE";
    }
  }
  if (!r.ignored.empty()) {
    out += " | ignored:";
    for (const std::string& t : r.ignored) out += " " + t;
  }
  return out;
}

TEST(EasycommProtocolTest, ParsesWhatHamlibAndTrackersSend) {
  struct Case {
    std::string line;
    std::string parsed;  // values in tenths of a degree
  };
  const Case cases[] = {
      // hamlib -m 202: set_pos, get_pos, stop, move, VE (with its stray ';'
      // in front of the next line), park.
      {"AZ180.0 EL30.0", "set(1800,300)"},
      {"AZ EL ", "read | reads: AZ EL"},
      {"SA SE ", "stop"},
      {"SE", "stop-el"},
      {"SA", "stop-az"},
      {"MR SE SA", "right stop"},
      {"MR", "right"},
      {"ML", "left"},
      {"MU", "up"},
      {"MD", "down"},
      {"VE", " | reads: VE"},
      {";AZ EL ", "read | reads: AZ EL"},
      {"PARK", "park"},
      // One axis alone; values as other programs write them.
      {"AZ270", "set(2700,-)"},
      {"EL5.5", "set(-,55)"},
      {"az12.3 el4", "set(123,40)"},
      {"EL10 AZ20", "set(200,100)"},
      {"AZ-10.0 EL0", "set(-100,0)"},
      // Reads and a target in one line: the target first, one read after.
      {"AZ100 EL20 AZ EL", "set(1000,200) read | reads: AZ EL"},
      {"EL AZ", "read | reads: EL AZ"},
      // The set's other commands and unknown or malformed tokens: ignored.
      {"UP145800000 UMFM DN435000000 DMFM", " | ignored: UP145800000 UMFM DN435000000 DMFM"},
      {"AZabc EL1e999", " | ignored: AZABC EL1E999"},
      {"RESET", " | ignored: RESET"},
      {"", ""},
      {"  ; ", ""},
      {std::string(40, 'Q'), " | ignored: " + std::string(24, 'Q') + "..."},
      // Control or non-ASCII bytes: the whole line is ignored.
      {std::string("AZ10\0 EL5", 9), " | ignored: (a line with control or non-ASCII bytes)"},
      {"AZ10 \x80", " | ignored: (a line with control or non-ASCII bytes)"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Render(ParseEasycomm(c.line)), c.parsed) << "line '" << c.line << "'";
  }
}

TEST(EasycommProtocolTest, AnswersReadsTogetherInTheOrderAsked) {
  using R = EasycommRead;
  EXPECT_EQ(FormatEasycommReply({R::kAzimuth, R::kElevation}, 180, 30, "x"), "AZ180.0 EL30.0\n");
  EXPECT_EQ(FormatEasycommReply({R::kElevation}, 180, -2, "x"), "EL-2.0\n");
  EXPECT_EQ(FormatEasycommReply({R::kVersion, R::kAzimuth}, 7, 0, "zazod 0.1"),
            "VEzazod 0.1 AZ7.0\n");
  EXPECT_EQ(FormatEasycommReply({}, 7, 0, "x"), "");
}

}  // namespace
}  // namespace zazo::zazod
