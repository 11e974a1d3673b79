#include "host/zazod/hamlib/rigctld_protocol.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/zazod/driver/inline_driver_lane.h"
#include "support/fake_driver_port.h"

namespace zazo::zazod {
namespace {

using testing::FakeDriverPort;
using Call = FakeDriverPort::Call;

constexpr std::uint16_t k144 = BAND_TX_144 | BAND_RX_144;

class RigctldTest : public ::testing::Test {
 protected:
  std::string Send(std::string_view line) { return session_.HandleLine(line).bytes; }
  // Sends each line, expecting RPRT 0 for each.
  void SendOk(std::initializer_list<std::string_view> lines) {
    for (std::string_view l : lines) ASSERT_EQ(Send(l), "RPRT 0\n") << l;
  }

  FakeDriverPort driver_;
  MemoryLogger log_;
  RadioService radio_{driver_, log_};
  InlineDriverLane lane_{{nullptr, &radio_, nullptr}};
  RigctldSession session_{lane_, radio_, log_};
};

struct Exchange {
  std::string line;
  std::string reply;
};

TEST_F(RigctldTest, AnswersTheNetRigctlHandshake) {
  const Exchange cases[] = {
      {"\\chk_vfo", "0\n"},
      {"v", "VFOA\n"},
      {"f", "0\n"},
      {"s", "0\nVFOA\n"},
      {"m", "None\n0\n"},
      {"\\get_powerstat", "1\n"},
      {"\\get_lock_mode", "0\n"},
      {"t", "RPRT -11\n"},
      {"\\get_dcd", "RPRT -11\n"},
      {"\x8b", "RPRT -11\n"},  // Gpredict's DCD read
      {"_", "Zelmoor radios (zazod)\n"},
      {"+\\chk_vfo", "ChkVFO: 0\n"},
      {"+\\get_powerstat", "get_powerstat:\nPower Status: 1\nRPRT 0\n"},
      {"+\\get_lock_mode", "get_lock_mode:\nLocked: 0\nRPRT 0\n"},
      {"M ?", "FM FMN USB LSB CW \nRPRT 0\n"},
      {"V ?",
       "VFOA VFOB VFOC currVFO VFO MEM Main Sub TX RX MainA MainB MainC SubA SubB SubC \n"
       "RPRT 0\n"},
  };
  for (const Exchange& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.line));
    EXPECT_EQ(Send(c.line), c.reply);
  }
  EXPECT_TRUE(driver_.calls.empty());
}

TEST_F(RigctldTest, DumpStateHasTheFixedOrderLinesThenTheKeys) {
  std::string block = Send("\\dump_state");
  EXPECT_EQ(block, RigDumpState());
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t nl; (nl = block.find('\n', start)) != std::string::npos; start = nl + 1) {
    lines.push_back(block.substr(start, nl - start));
  }
  ASSERT_EQ(start, block.size());  // ends with a newline
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ(lines[0], "1");
  // Items in the order the NET client reads them: version, model, region,
  // RX ranges to their end marker, TX ranges likewise, steps, filters.
  std::size_t i = 3;
  for (int list = 0; list < 2; ++list) {
    while (i < lines.size() && lines[i] != "0 0 0 0 0 0 0") {
      // A range line has exactly seven fields.
      int fields = 1;
      for (char ch : lines[i]) fields += ch == ' ';
      EXPECT_EQ(fields, 7) << lines[i];
      ++i;
    }
    ++i;
  }
  while (i < lines.size() && lines[i] != "0 0") ++i;  // tuning steps
  ++i;
  while (i < lines.size() && lines[i] != "0 0") ++i;  // filters
  ++i;
  // max_rit, max_xit, max_ifshift, announces, preamp, attenuator, six has_*
  ASSERT_EQ(lines.size(), i + 12 + 2);
  EXPECT_EQ(lines[i + 4], "");
  EXPECT_EQ(lines[i + 5], "");
  EXPECT_EQ(lines[i + 12], "targetable_vfo=0x3");
  EXPECT_EQ(lines.back(), "done");
  for (const std::string& l : lines) EXPECT_LT(l.size(), 1024u);

  std::string ext = Send("+\\dump_state");
  EXPECT_EQ(ext.rfind("dump_state:\n1\n2\n0\n", 0), 0u);
  EXPECT_EQ(ext.find("targetable_vfo"), std::string::npos);
  EXPECT_EQ(ext.substr(ext.size() - 7), "RPRT 0\n");
}

TEST_F(RigctldTest, QuitAnswersThenCloses) {
  LineReply r = session_.HandleLine("q");
  EXPECT_EQ(r.bytes, "RPRT 0\n");
  EXPECT_TRUE(r.close);
}

TEST_F(RigctldTest, FrequencyOpensTheBandAndSendsBothSides) {
  EXPECT_EQ(Send("F 145800000.000000"), "RPRT 0\n");
  EXPECT_EQ(Send("f"), "145800000\n");
  EXPECT_EQ(Send("i"), "145800000\n");
  EXPECT_EQ(Send("F  145890000"), "RPRT 0\n");  // Gpredict's %10.0f
  EXPECT_EQ(Send("+F 145900000.5"), "set_freq: 145900000.5\nRPRT 0\n");
  EXPECT_EQ(Send("F 1.4595e8"), "RPRT 0\n");
  EXPECT_EQ(Send("F +145960000"), "RPRT 0\n");
  EXPECT_EQ(driver_.calls,
            (std::vector<Call>{FakeDriverPort::Radio(RADIO_OPEN, 0, 0, k144),
                               FakeDriverPort::Radio(RADIO_SET_FREQUENCY, 145800000, 145800000),
                               FakeDriverPort::Radio(RADIO_SET_FREQUENCY, 145890000, 145890000),
                               FakeDriverPort::Radio(RADIO_SET_FREQUENCY, 145900000, 145900000),
                               FakeDriverPort::Radio(RADIO_SET_FREQUENCY, 145950000, 145950000),
                               FakeDriverPort::Radio(RADIO_SET_FREQUENCY, 145960000, 145960000)}));
}

TEST_F(RigctldTest, BandRequestFollowsEachSidesFrequency) {
  struct Case {
    std::uint32_t rx;
    std::uint32_t tx;
    std::uint16_t band;
  };
  const Case cases[] = {
      {435'000'000, 145'950'000, BAND_RX_430 | BAND_TX_144},
      {145'950'000, 435'000'000, BAND_RX_144 | BAND_TX_430},
      {1'296'000'000, 2'400'000'000, BAND_RX_1200 | BAND_TX_2400},
      {2'300'000'000, 1'240'000'000, BAND_RX_2400 | BAND_TX_1200},
      {144'000'000, 148'000'000, BAND_RX_144 | BAND_TX_144},
      {420'000'000, 450'000'000, BAND_RX_430 | BAND_TX_430},
  };
  SendOk({"S 1 VFOB"});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.band);
    SendOk({});
    radio_.Close();
    driver_.calls.clear();
    ASSERT_EQ(Send("I " + std::to_string(c.tx)), "RPRT 0\n");
    ASSERT_EQ(Send("F " + std::to_string(c.rx)), "RPRT 0\n");
    EXPECT_EQ(driver_.calls, (std::vector<Call>{
                                 FakeDriverPort::Radio(RADIO_OPEN, 0, 0, c.band),
                                 FakeDriverPort::Radio(RADIO_SET_FREQUENCY, c.rx, c.tx),
                             }));
  }
}

TEST_F(RigctldTest, OpensAgainOnlyWhenTheBandsChange) {
  SendOk({"F 145800000", "F 145900000", "F 435000000", "F 436000000"});
  EXPECT_EQ(driver_.calls,
            (std::vector<Call>{FakeDriverPort::Radio(RADIO_OPEN, 0, 0, k144),
                               FakeDriverPort::Radio(RADIO_SET_FREQUENCY, 145800000, 145800000),
                               FakeDriverPort::Radio(RADIO_SET_FREQUENCY, 145900000, 145900000),
                               FakeDriverPort::Radio(RADIO_OPEN, 0, 0, BAND_TX_430 | BAND_RX_430),
                               FakeDriverPort::Radio(RADIO_SET_FREQUENCY, 435000000, 435000000),
                               FakeDriverPort::Radio(RADIO_SET_FREQUENCY, 436000000, 436000000)}));
}

TEST_F(RigctldTest, AFrequencyOutsideEveryBandIsRefusedAndLogged) {
  for (std::string_view f : {"F 14250000", "F 143999999", "F 148000001", "F 0", "I 7000000"}) {
    SCOPED_TRACE(f);
    EXPECT_EQ(Send(f), "RPRT -1\n");
  }
  EXPECT_TRUE(driver_.calls.empty());
  ASSERT_EQ(log_.lines.size(), 5u);
  EXPECT_EQ(
      log_.lines[0],
      "radio: set_freq 14250000 Hz refused: no radio band (144, 430, 1200, 2400 MHz) holds it");
  EXPECT_EQ(Send("f"), "0\n");
}

TEST_F(RigctldTest, AnOpenNoRadioServesIsRejectedAndForgotten) {
  SendOk({"F 145800000"});
  driver_.open_result = ZAZO_RESULT_UNSUPPORTED;
  driver_.calls.clear();
  EXPECT_EQ(Send("F 1296000000"), "RPRT -9\n");
  EXPECT_EQ(
      driver_.calls,
      (std::vector<Call>{FakeDriverPort::Radio(RADIO_OPEN, 0, 0, BAND_TX_1200 | BAND_RX_1200)}));
  EXPECT_EQ(Send("f"), "145800000\n");  // the refused frequency was not kept
  ASSERT_FALSE(log_.lines.empty());
  EXPECT_NE(log_.lines.back().find("no radio slot serves receive 1296.000000 MHz (1200 MHz)"),
            std::string::npos);
  // The radios are no longer open, so the next frequency opens again.
  driver_.open_result = 0;
  driver_.calls.clear();
  SendOk({"F 145800000"});
  EXPECT_EQ(driver_.calls,
            (std::vector<Call>{FakeDriverPort::Radio(RADIO_OPEN, 0, 0, k144),
                               FakeDriverPort::Radio(RADIO_SET_FREQUENCY, 145800000, 145800000)}));
}

TEST_F(RigctldTest, SplitOnKeepsTheReceiveFrequencyUntilTheTransmitOneIsGiven) {
  // Gpredict's duplex engage: S 1 VFOA, then F, then I each cycle.
  SendOk({"S 1 VFOA", "F  145890000"});
  EXPECT_TRUE(driver_.calls.empty());  // never a transmit frequency not given
  EXPECT_EQ(Send("i"), "0\n");
  EXPECT_EQ(Send("x"), "None\n0\n");
  SendOk({"I  435100000"});
  EXPECT_EQ(Send("f"), "145890000\n");
  EXPECT_EQ(Send("i"), "435100000\n");
  SendOk({"I  435100010"});
  EXPECT_EQ(driver_.calls,
            (std::vector<Call>{FakeDriverPort::Radio(RADIO_OPEN, 0, 0, BAND_RX_144 | BAND_TX_430),
                               FakeDriverPort::Radio(RADIO_SET_FREQUENCY, 145890000, 435100000),
                               FakeDriverPort::Radio(RADIO_SET_FREQUENCY, 145890000, 435100010)}));
}

TEST_F(RigctldTest, SplitOffMakesTheTransmitterFollowTheMainFrequency) {
  SendOk({"F 145800000", "I 435000000"});  // I waits while split is off
  EXPECT_EQ(Send("s"), "0\nVFOA\n");
  SendOk({"S 1 VFOB"});
  EXPECT_EQ(Send("s"), "1\nVFOB\n");
  SendOk({"S 0 VFOA", "F 145900000"});
  EXPECT_EQ(driver_.calls,
            (std::vector<Call>{FakeDriverPort::Radio(RADIO_OPEN, 0, 0, k144),
                               FakeDriverPort::Radio(RADIO_SET_FREQUENCY, 145800000, 145800000),
                               FakeDriverPort::Radio(RADIO_OPEN, 0, 0, BAND_RX_144 | BAND_TX_430),
                               FakeDriverPort::Radio(RADIO_SET_FREQUENCY, 145800000, 435000000),
                               FakeDriverPort::Radio(RADIO_OPEN, 0, 0, k144),
                               FakeDriverPort::Radio(RADIO_SET_FREQUENCY, 145800000, 145800000),
                               FakeDriverPort::Radio(RADIO_SET_FREQUENCY, 145900000, 145900000)}));
}

TEST_F(RigctldTest, ModesMapOntoTheDriversCodesByTokenAndPassband) {
  struct Case {
    std::string command;
    std::uint32_t code;
    std::string readback;
  };
  const Case cases[] = {
      {"M FM 0", RADIO_MODE_FM, "FM\n15000\n"},
      {"M FM 15000", RADIO_MODE_FM, "FM\n15000\n"},
      {"M FM 20000", RADIO_MODE_FM, "FM\n20000\n"},
      {"M FM 10000", RADIO_MODE_NFM, "FM\n10000\n"},
      {"M FMN 0", RADIO_MODE_NFM, "FMN\n10000\n"},
      {"M FMN 15000", RADIO_MODE_NFM, "FMN\n15000\n"},
      {"M USB 2400", RADIO_MODE_USB, "USB\n2400\n"},
      {"M LSB 0", RADIO_MODE_LSB, "LSB\n2400\n"},
      {"M CW 500", RADIO_MODE_CW, "CW\n500\n"},
      {"M CW 0", RADIO_MODE_CW, "CW\n500\n"},
      {"M CW 250", RADIO_MODE_NCW, "CW\n250\n"},
      {"M CW -1", RADIO_MODE_NCW, "CW\n250\n"},  // -1 keeps the passband in force
      {"M USB -1", RADIO_MODE_USB, "USB\n2400\n"},
  };
  SendOk({"F 145800000"});
  std::string previous = Send("m");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    driver_.calls.clear();
    ASSERT_EQ(Send(c.command), "RPRT 0\n");
    EXPECT_EQ(Send("m"), c.readback);
    std::vector<Call> expected;
    // Re-setting the mode in force sends nothing new.
    if (c.readback != previous) {
      expected.push_back(FakeDriverPort::Radio(RADIO_SET_MODE, c.code, c.code));
    }
    EXPECT_EQ(driver_.calls, expected);
    previous = c.readback;
  }
}

TEST_F(RigctldTest, ModesWaitForTheRadiosAndGoAgainAfterEachOpen) {
  SendOk({"M USB 2400"});
  EXPECT_TRUE(driver_.calls.empty());  // nothing open yet
  SendOk({"S 1 VFOB", "X FM 0", "I 435000000", "F 145900000", "X CW 0"});
  EXPECT_EQ(Send("x"), "CW\n500\n");
  EXPECT_EQ(Send("+x"), "get_split_mode:\nTX Mode: CW\nTX Passband: 500\nRPRT 0\n");
  EXPECT_EQ(
      driver_.calls,
      (std::vector<Call>{FakeDriverPort::Radio(RADIO_OPEN, 0, 0, BAND_RX_144 | BAND_TX_430),
                         FakeDriverPort::Radio(RADIO_SET_FREQUENCY, 145900000, 435000000),
                         FakeDriverPort::Radio(RADIO_SET_MODE, RADIO_MODE_USB, RADIO_MODE_FM),
                         FakeDriverPort::Radio(RADIO_SET_MODE, RADIO_MODE_USB, RADIO_MODE_CW)}));
}

TEST_F(RigctldTest, PowerOffClosesTheRadiosAndForgetsWhatWasSet) {
  SendOk({"\\set_powerstat 0"});  // nothing open: nothing to close
  EXPECT_TRUE(driver_.calls.empty());
  SendOk({"F 145800000", "M FM 0"});
  driver_.calls.clear();
  EXPECT_EQ(Send("+\\set_powerstat 0"), "set_powerstat: 0\nRPRT 0\n");
  EXPECT_EQ(driver_.calls, (std::vector<Call>{FakeDriverPort::Radio(RADIO_CLOSE)}));
  EXPECT_EQ(Send("f"), "0\n");
  EXPECT_EQ(Send("m"), "None\n0\n");
  driver_.calls.clear();
  SendOk({"\\set_powerstat 1", "F 145800000"});
  EXPECT_EQ(driver_.calls,
            (std::vector<Call>{FakeDriverPort::Radio(RADIO_OPEN, 0, 0, k144),
                               FakeDriverPort::Radio(RADIO_SET_FREQUENCY, 145800000, 145800000)}));
}

TEST_F(RigctldTest, RefusesBadInputWithoutTouchingTheDriver) {
  const Exchange cases[] = {
      {"F abc", "RPRT -1\n"},
      {"+F abc", "set_freq: abc\nRPRT -1\n"},
      {"F -5", "RPRT -1\n"},
      {"F 5000000000", "RPRT -1\n"},
      {"F " + std::string(5000, '1'), "RPRT -1\n"},
      {"F", "RPRT -1\n"},
      {"F 145800000 f", "RPRT -1\n"},
      {"M AM 6000", "RPRT -1\n"},
      {"M USB", "RPRT -1\n"},
      {"M USB wide", "RPRT -1\n"},
      {"M USB -2", "RPRT -1\n"},
      {"M USB 1000001", "RPRT -1\n"},
      {"+X FM 1000001", "set_split_mode: FM 1000001\nRPRT -1\n"},
      {"M USB ++5", "RPRT -1\n"},
      {"X PKTUSB 2400", "RPRT -1\n"},
      {"S 1 2", "RPRT -1\n"},  // Gpredict's integer VFO in toggle modes
      {"S 2 VFOB", "RPRT -1\n"},
      {"S x VFOB", "RPRT -1\n"},
      {"V FOO", "RPRT -1\n"},
      {"+V FOO", "set_vfo: FOO\nRPRT -1\n"},
      {"\\set_powerstat 7", "RPRT -1\n"},
      {"T 1", "RPRT -11\n"},
      {"AOS", "RPRT -11\n"},
      {"LOS", "RPRT -11\n"},
      {"9", "RPRT -4\n"},
      {"@", "RPRT -4\n"},
      {"\\foo_bar", "RPRT -4\n"},
      {"\\" + std::string(1500, 'a'), "RPRT -4\n"},
      {std::string("F 145800000\0", 12), "RPRT -1\n"},
      {"\x01", "RPRT -1\n"},
  };
  for (const Exchange& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.line));
    EXPECT_EQ(Send(c.line), c.reply);
  }
  EXPECT_TRUE(driver_.calls.empty());
}

TEST_F(RigctldTest, VfoIsKeptAsGiven) {
  SendOk({"V Sub"});
  EXPECT_EQ(Send("v"), "Sub\n");
  EXPECT_EQ(Send("+v"), "get_vfo:\nVFO: Sub\nRPRT 0\n");
  SendOk({"S 1 Main"});
  EXPECT_EQ(Send("+s"), "get_split_vfo:\nSplit: 1\nTX VFO: Main\nRPRT 0\n");
}

}  // namespace
}  // namespace zazo::zazod

namespace zazo::zazod {
namespace {

// Which line may take the place of the one before it: a new value for the
// same side, never a different setting, and never a mode set that keeps the
// passband the earlier one would have set.
TEST_F(RigctldTest, AFrequencyOrModeSetOvertakesTheOneBeforeForTheSameSideOnly) {
  const struct {
    const char* earlier;
    const char* later;
    bool overtakes;
  } cases[] = {
      {"F 145800000", "F 145801000", true},
      {"F 145800000", "\\set_freq 435000000", true},
      {"+F 145800000", "F 145801000", true},
      {"I 145800000", "I 145801000", true},
      {"M FM 15000", "M USB 2400", true},
      {"X CW 500", "X CW 250", true},
      {"M FM 15000", "M USB -1", false},  // keeps the passband the earlier set
      {"F 145800000", "I 145801000", false},
      {"I 145800000", "F 145801000", false},
      {"F 145800000", "M FM 0", false},
      {"M FM 0", "X FM 0", false},
      {"F 145800000", "f", false},
      {"F 145800000", "F 99", false},  // refused at once: it overtakes nothing
      {"F 99", "F 145800000", false},
      {"S 1 VFOB", "S 0 VFOA", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.earlier) + " then " + c.later);
    EXPECT_EQ(session_.Overtakes(c.earlier, c.later), c.overtakes);
  }
  EXPECT_TRUE(driver_.calls.empty());
}

TEST_F(RigctldTest, AnOvertakenSetIsAnsweredAsItsOwnRequestWithTheCodeGiven) {
  const struct {
    const char* line;
    int code;
    const char* reply;
  } cases[] = {
      {"F 145800000", 0, "RPRT 0\n"},
      {"F 145800000", -9, "RPRT -9\n"},
      {"+F 145800000", 0, "set_freq: 145800000\nRPRT 0\n"},
      {"M FM 15000", 0, "RPRT 0\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    std::string out = "before\n";
    session_.AppendOvertakenReply(c.line, c.code, out);
    EXPECT_EQ(out, std::string("before\n") + c.reply);
  }
}

}  // namespace
}  // namespace zazo::zazod
