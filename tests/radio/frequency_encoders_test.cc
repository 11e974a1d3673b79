/*
 * Checks how a frequency in hertz becomes the bytes of three wire formats, and how those bytes
 * reach a data port. The tests send through a Driver whose platform is given only a recording port
 * object, clear its log before a send and compare the log straight after it.
 */
#include "radio/frequency_encoders.h"

#include <gtest/gtest.h>

#include "driver/driver.h"
#include "driver/radio_definition.h"
#include "support/byte_strings.h"
#include "support/recording_ports.h"

namespace zazo {
namespace {

using testing::Bytes;
using testing::Hex;

class FrequencyEncodersTest : public ::testing::Test {
 protected:
  FrequencyEncodersTest() : d_(MakePlatform()) {
    // A status read answers 01 at once, so one read per byte is enough and the log length can be
    // predicted.
    ports_.read_handler = [](std::uint16_t) -> std::uint8_t { return 0x01; };
  }
  Platform MakePlatform() {
    Platform p;
    p.ports = &ports_;
    return p;
  }
  Bytes Sent(std::uint16_t format, std::uint32_t hz) {
    ports_.log.clear();
    SendFrequency(d_, 0x3E2, format, hz);
    return ports_.WritesTo(0x3E2);
  }

  // Declared before d_, which is built from its address and must be destroyed first.
  testing::RecordingPorts ports_;
  Driver d_;
};

TEST_F(FrequencyEncodersTest, Encodings) {
  // BCD4 drops the last hertz digit and keeps the eight digits above it: 145950000 gives 14 59 50
  // 00. In the rows from 1000000000 to 1999999999 the first nibble is C, so 1269500000 gives C6 95
  // 00 00, while 2400000000 just loses its 2. BCD5I packs ten digits, lowest pair first.
  const struct {
    std::uint32_t hz;
    const char* bcd4;
    const char* text11;
    const char* bcd5i;
  } cases[] = {
      {145950000, "14 59 50 00", "30 30 31 34 35 39 35 30 30 30 30", "00 00 95 45 01"},
      {1269500000, "C6 95 00 00", "30 31 32 36 39 35 30 30 30 30 30", "00 00 50 69 12"},
      {0, "00 00 00 00", "30 30 30 30 30 30 30 30 30 30 30", "00 00 00 00 00"},
      {435000000, "43 50 00 00", "30 30 34 33 35 30 30 30 30 30 30", "00 00 00 35 04"},
      {145950005, "14 59 50 00", "30 30 31 34 35 39 35 30 30 30 35", "05 00 95 45 01"},
      {1000000000, "C0 00 00 00", "30 31 30 30 30 30 30 30 30 30 30", "00 00 00 00 10"},
      {1999999999, "C9 99 99 99", "30 31 39 39 39 39 39 39 39 39 39", "99 99 99 99 19"},
      {2400000000, "40 00 00 00", "30 32 34 30 30 30 30 30 30 30 30", "00 00 00 00 24"},
      {4294967295, "29 49 67 29", "30 34 32 39 34 39 36 37 32 39 35", "95 72 96 94 42"},
      {999999999, "99 99 99 99", "30 30 39 39 39 39 39 39 39 39 39", "99 99 99 99 09"},
      {7, "00 00 00 00", "30 30 30 30 30 30 30 30 30 30 37", "07 00 00 00 00"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.hz);
    EXPECT_EQ(Sent(kFreqFormatBcd4, c.hz), Hex(c.bcd4));
    EXPECT_EQ(Sent(kFreqFormatText11, c.hz), Hex(c.text11));
    EXPECT_EQ(Sent(kFreqFormatBcd5i, c.hz), Hex(c.bcd5i));
  }
}

TEST_F(FrequencyEncodersTest, EachEncoderSendsThroughSendSerialByte) {
  ports_.log.clear();
  SendFrequencyBCD4(d_, 0x3E3, 145950000);
  // Per byte: select status, one status read, select data, the byte.
  ASSERT_EQ(ports_.log.size(), 4u * 4u);
  EXPECT_EQ(ports_.WritesTo(0x3E1), Hex("02 00 02 00 02 00 02 00"));
  EXPECT_EQ(ports_.WritesTo(0x3E3), Hex("14 59 50 00"));
}

TEST_F(FrequencyEncodersTest, OtherFormatsSendNothing) {
  for (std::uint16_t format : {0, 4, 0xFFFF}) {
    ports_.log.clear();
    SendFrequency(d_, 0x3E2, format, 145950000);
    EXPECT_TRUE(ports_.log.empty()) << format;
  }
}

TEST_F(FrequencyEncodersTest, DataPortZeroTouchesNoPort) {
  ports_.log.clear();
  // The format is a valid one, so the silence comes from the port alone.
  SendFrequency(d_, 0, kFreqFormatText11, 145950000);
  EXPECT_TRUE(ports_.log.empty());
}

}  // namespace
}  // namespace zazo
