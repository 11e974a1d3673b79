/*
 * Checks the exact reply text built from a protocol prefix, a command name, its arguments, a
 * result code and labelled values, where prefix 0 gives the terse form and '+', ';' or '|' gives a
 * header, labelled records and a closing RPRT line.
 */
#include "host/zazod/hamlib/hamlib_reply.h"

#include <gtest/gtest.h>

namespace zazo::zazod {
namespace {

TEST(FormatReplyTest, DefaultProtocol) {
  EXPECT_EQ(FormatReply(0, "set_pos", {"90", "45"}, kRigOk), "RPRT 0\n");
  EXPECT_EQ(FormatReply(0, "set_pos", {"1000", "45"}, kRigEinval), "RPRT -1\n");
  // A successful get in the terse form sends bare values with no labels and no RPRT line, unlike a
  // set, which has nothing but its code to send.
  EXPECT_EQ(FormatReply(0, "get_pos", {}, kRigOk, {{"Azimuth", "270.00"}, {"Elevation", "45.00"}}),
            "270.00\n45.00\n");
  // A failed get answers with the code instead of the values.
  EXPECT_EQ(FormatReply(0, "get_pos", {}, kRigEio, {{"Azimuth", "1"}}), "RPRT -6\n");
}

TEST(FormatReplyTest, ExtendedProtocolMatchesHamlibTranscripts) {
  EXPECT_EQ(
      FormatReply('+', "get_pos", {}, kRigOk, {{"Azimuth", "-128.06"}, {"Elevation", "0.00"}}),
      "get_pos:\nAzimuth: -128.06\nElevation: 0.00\nRPRT 0\n");
  // The prefix character takes the place of the newline between records, yet the final RPRT record
  // still ends in a newline.
  EXPECT_EQ(
      FormatReply(';', "get_pos", {}, kRigOk, {{"Azimuth", "-132.87"}, {"Elevation", "0.00"}}),
      "get_pos:;Azimuth: -132.87;Elevation: 0.00;RPRT 0\n");
  EXPECT_EQ(FormatReply('|', "get_mode", {}, kRigOk, {{"Mode", "USB"}, {"Passband", "2400"}}),
            "get_mode:|Mode: USB|Passband: 2400|RPRT 0\n");
  EXPECT_EQ(FormatReply('+', "set_pos", {"90", "45"}, kRigOk), "set_pos: 90 45\nRPRT 0\n");
  EXPECT_EQ(FormatReply(';', "set_pos", {"135", "22.5"}, kRigOk), "set_pos: 135 22.5;RPRT 0\n");
  EXPECT_EQ(FormatReply('+', "set_pos", {"1000", "45"}, kRigEinval), "set_pos: 1000 45\nRPRT -1\n");
  // An error block has the header and the code but no value records.
  EXPECT_EQ(FormatReply('+', "get_ptt", {}, kRigEnavail, {{"PTT", "0"}}), "get_ptt:\nRPRT -11\n");
}

}  // namespace
}  // namespace zazo::zazod
