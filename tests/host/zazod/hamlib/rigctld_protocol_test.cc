/*
 * Drives the rigctld line protocol through RigctldSession and checks both the reply text and the
 * calls that come out at a recording fake driver. A line goes from HandleLine through the session
 * and an InlineDriverLane to the RadioService, which holds frequencies, modes and split and
 * decides when the radios are opened, tuned or left alone. Sessions built on one RadioService
 * share that state, while the selected VFO belongs to the session. State carries over from line to
 * line, so the order of commands inside a test matters, and many expected call lists depend on
 * what an earlier line left in force.
 */
#include "host/zazod/hamlib/rigctld_protocol.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "host/zazod/driver/inline_driver_lane.h"
#include "support/fake_driver_port.h"

namespace zazo::zazod {
namespace {

using testing::FakeDriverPort;
using Call = FakeDriverPort::Call;

// With split off the transmitter follows the receive frequency, so one F inside 144 to 148 MHz
// asks for this band in both directions.
constexpr std::uint16_t k144 = BAND_TX_144 | BAND_RX_144;

// Members are declared in dependency order: the service takes the driver and log, the lane takes
// the service's address, and the session takes all of them. Destruction runs the other way, so the
// session goes first, while the service it talks to still exists. Keep that order when adding
// members.
class RigctldTest : public ::testing::Test {
 protected:
  // Drops the close flag of the LineReply, so a test about closing has to call HandleLine itself.
  std::string Send(std::string_view line) { return session_.HandleLine(line).bytes; }
  // Sends each line, expecting RPRT 0 for each.
  void SendOk(std::initializer_list<std::string_view> lines) {
    // A failed ASSERT here returns from this helper only. The calling test goes on, so later
    // failures in it may just follow from the first one.
    for (std::string_view l : lines) ASSERT_EQ(Send(l), "RPRT 0\n") << l;
  }

  // The body runs after the member initializers, so sides_ is already constructed when the service
  // is given it.
  RigctldTest() { radio_.set_side_counts(sides_); }

  FakeDriverPort driver_;
  MemoryLogger log_;
  // Index 0 counts refusals of receive settings. Tests expect index 1, the transmit side, to stay
  // at zero when only receive settings are refused.
  RadioSideCounts sides_[2];
  RadioService radio_{driver_, log_};
  // Only the radio part of the lane is filled; these tests need no other service.
  InlineDriverLane lane_{{nullptr, &radio_, nullptr}};
  RigctldSession session_{lane_, radio_, log_};
};

// Both fields are std::string rather than char pointers because some request lines hold bytes, a
// NUL among them, that a C string would cut short.
struct Exchange {
  std::string line;
  std::string reply;
};

// A fresh service has no frequency, no mode and split off, which is why the reads give 0 and None.
// A leading + asks for the extended form, with a label and a closing RPRT line; the extended
// chk_vfo reply is the exception here, as it has a label but no RPRT.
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
      {"M ?", "FM FMN USB LSB CW PKTUSB PKTLSB PKTFM \nRPRT 0\n"},
      {"K ?", "FM FMN USB LSB CW PKTUSB PKTLSB PKTFM \nRPRT 0\n"},
      {"V ?", "VFOA VFOB Main Sub RX TX currVFO \nRPRT 0\n"},
  };
  for (const Exchange& c : cases) {
    // PrintToString escapes bytes such as 0x8b, so the trace of a failing case stays readable.
    SCOPED_TRACE(::testing::PrintToString(c.line));
    EXPECT_EQ(Send(c.line), c.reply);
  }
  // A client that connects and only asks questions must not cause the radios to be opened.
  EXPECT_TRUE(driver_.calls.empty());
}

// The client reads this block by position up to the keys, so an added, missing or reordered line
// would shift all that follows. The test walks the block in the same way instead of comparing it
// with a second copy of the text.
TEST_F(RigctldTest, DumpStateHasTheFixedOrderLinesThenTheKeys) {
  std::string block = Send("\\dump_state");
  EXPECT_EQ(block, RigDumpState());
  std::vector<std::string> lines;
  std::size_t start = 0;
  // Each pass leaves start just past a newline. After the last pass it equals the block size only
  // if nothing follows the final newline, which the next assertion relies on.
  for (std::size_t nl; (nl = block.find('\n', start)) != std::string::npos; start = nl + 1) {
    lines.push_back(block.substr(start, nl - start));
  }
  ASSERT_EQ(start, block.size());  // ends with a newline
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ(lines[0], "1");
  // Items in the order the NET client reads them: version, model, region,
  // RX ranges to their end marker, TX ranges likewise, steps, filters.
  std::size_t i = 3;
  // The first pass covers the receive ranges and the second the transmit ranges. The inner loop
  // stops on the row of seven zeros, and the increment after it steps over that row to the start
  // of the next list.
  for (int list = 0; list < 2; ++list) {
    while (i < lines.size() && lines[i] != "0 0 0 0 0 0 0") {
      // A range line has exactly seven fields.
      int fields = 1;
      // Fields are counted as one more than the spaces, so a row with six spaces has seven fields.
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
  // Counting from i, offsets 0 to 3 are max_rit, max_xit, max_ifshift and announces, so 4 and 5
  // are preamp and attenuator. Both lists are empty but still take a line each, since leaving them
  // out would move the has_* lines up by two.
  EXPECT_EQ(lines[i + 4], "");
  EXPECT_EQ(lines[i + 5], "");
  // The six has_* lines take offsets 6 to 11, so the keys start at 12 and done is at 13, which
  // gives the 12 + 2 in the size check.
  EXPECT_EQ(lines[i + 12], "targetable_vfo=0x3");
  EXPECT_EQ(lines.back(), "done");
  for (const std::string& l : lines) EXPECT_LT(l.size(), 1024u);

  // The extended form starts with the command name, leaves out the key lines and ends with an RPRT
  // line. The plain form has no RPRT line and stops at done.
  std::string ext = Send("+\\dump_state");
  EXPECT_EQ(ext.rfind("dump_state:\n1\n2\n0\n", 0), 0u);
  EXPECT_EQ(ext.find("targetable_vfo"), std::string::npos);
  // Seven is the length of "RPRT 0" plus its newline.
  EXPECT_EQ(ext.substr(ext.size() - 7), "RPRT 0\n");
}

// The reply and the close flag come back together, so the caller has bytes to send before it drops
// the connection. The rotctld session differs here: its quit closes with an empty reply.
TEST_F(RigctldTest, QuitAnswersThenCloses) {
  LineReply r = session_.HandleLine("q");
  EXPECT_EQ(r.bytes, "RPRT 0\n");
  EXPECT_TRUE(r.close);
}

// One F drives both sides because split is off, and i therefore reads the same value as f. The
// spellings cover padding, a fraction, an exponent and a leading plus: 1.4595e8 becomes 145950000,
// and 145900000.5 is tuned as 145900000.
TEST_F(RigctldTest, FrequencyOpensTheBandAndSendsBothSides) {
  EXPECT_EQ(Send("F 145800000.000000"), "RPRT 0\n");
  EXPECT_EQ(Send("f"), "145800000\n");
  EXPECT_EQ(Send("i"), "145800000\n");
  EXPECT_EQ(Send("F  145890000"), "RPRT 0\n");  // Gpredict's %10.0f
  EXPECT_EQ(Send("+F 145900000.5"), "set_freq: 145900000.5\nRPRT 0\n");
  EXPECT_EQ(Send("F 1.4595e8"), "RPRT 0\n");
  EXPECT_EQ(Send("F +145960000"), "RPRT 0\n");
  // The first frequency opens the radios and then tunes them. The later ones stay in the same
  // band, so each adds a single tuning call, and the f and i reads add none.
  EXPECT_EQ(driver_.calls,
            (std::vector<Call>{FakeDriverPort::Radio(RADIO_OPEN, 0, 0, k144),
                               FakeDriverPort::Radio(RADIO_SET_FREQUENCY, 145800000, 145800000),
                               FakeDriverPort::Radio(RADIO_SET_FREQUENCY, 145890000, 145890000),
                               FakeDriverPort::Radio(RADIO_SET_FREQUENCY, 145900000, 145900000),
                               FakeDriverPort::Radio(RADIO_SET_FREQUENCY, 145950000, 145950000),
                               FakeDriverPort::Radio(RADIO_SET_FREQUENCY, 145960000, 145960000)}));
}

// The open mask joins the band of the receive frequency with the band of the transmit frequency,
// each taken on its own. The last two cases sit on the edges of the 144 and 430 MHz bands and show
// that both ends belong to the band.
TEST_F(RigctldTest, BandRequestFollowsEachSidesFrequency) {
  struct Case {
    // Unsigned 32 bits are needed: 2,400,000,000 Hz is above the signed limit of 2,147,483,647.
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
  // Sent once, because split survives the Close() at the start of each pass.
  SendOk({"S 1 VFOB"});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.band);
    SendOk({});
    radio_.Close();
    driver_.calls.clear();
    // With split on and no receive frequency yet, the transmit frequency is accepted but waits.
    // The F after it completes the pair, so the driver sees one open and one tuning call.
    ASSERT_EQ(Send("I " + std::to_string(c.tx)), "RPRT 0\n");
    ASSERT_EQ(Send("F " + std::to_string(c.rx)), "RPRT 0\n");
    EXPECT_EQ(driver_.calls, (std::vector<Call>{
                                 FakeDriverPort::Radio(RADIO_OPEN, 0, 0, c.band),
                                 FakeDriverPort::Radio(RADIO_SET_FREQUENCY, c.rx, c.tx),
                             }));
  }
}

// 145.8 to 145.9 MHz stays in one band and only tunes. 435 MHz changes the mask, so a new open
// comes before its tuning call, and 436 MHz only tunes again.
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
  // Every refused line is logged, with no merging of repeats, so five commands give five lines.
  ASSERT_EQ(log_.lines.size(), 5u);
  EXPECT_EQ(
      log_.lines[0],
      "radio: set_freq 14250000 Hz refused: no radio band (144, 430, 1200, 2400 MHz) holds it");
  // A refused frequency is not stored, so the read still gives the value of a fresh service.
  EXPECT_EQ(Send("f"), "0\n");
}

// Moves the service from an open 144 MHz pair to a band whose open fails, then back. The refusal
// is reported as -9, Hamlib's code for a rejected command, where a frequency outside the bands
// gets -1.
TEST_F(RigctldTest, AnOpenNoRadioServesIsRejectedAndForgotten) {
  SendOk({"F 145800000"});
  // Set only after the first F, which has to succeed so that there is an earlier frequency to fall
  // back to.
  driver_.open_result = ZAZO_RESULT_UNSUPPORTED;
  driver_.calls.clear();
  EXPECT_EQ(Send("F 1296000000"), "RPRT -9\n");
  // A failed open is not followed by a tuning call.
  EXPECT_EQ(
      driver_.calls,
      (std::vector<Call>{FakeDriverPort::Radio(RADIO_OPEN, 0, 0, BAND_TX_1200 | BAND_RX_1200)}));
  EXPECT_EQ(Send("f"), "145800000\n");        // the refused frequency was not kept
  EXPECT_EQ(sides_[0].refusals.value(), 1u);  // counted on the side the client set
  EXPECT_EQ(sides_[1].refusals.value(), 0u);
  ASSERT_FALSE(log_.lines.empty());
  EXPECT_NE(log_.lines.back().find("no radio slot serves receive 1296.000000 MHz (1200 MHz)"),
            std::string::npos);
  // The radios are no longer open, so the next frequency opens again.
  driver_.open_result = 0;
  driver_.calls.clear();
  // This is the frequency that f still reports, yet it is sent to the driver again, with an open
  // before it, because the failed open left nothing open.
  SendOk({"F 145800000"});
  EXPECT_EQ(driver_.calls,
            (std::vector<Call>{FakeDriverPort::Radio(RADIO_OPEN, 0, 0, k144),
                               FakeDriverPort::Radio(RADIO_SET_FREQUENCY, 145800000, 145800000)}));
}

TEST_F(RigctldTest, SplitOnKeepsTheReceiveFrequencyUntilTheTransmitOneIsGiven) {
  // Gpredict's duplex engage: S 1 VFOA, then F, then I each cycle.
  SendOk({"S 1 VFOA", "F  145890000"});
  EXPECT_TRUE(driver_.calls.empty());  // never a transmit frequency not given
  // With split on, i reports the transmit side's own value, which is still unset, and not the
  // receive frequency as it would with split off.
  EXPECT_EQ(Send("i"), "0\n");
  EXPECT_EQ(Send("x"), "None\n0\n");
  SendOk({"I  435100000"});
  EXPECT_EQ(Send("f"), "145890000\n");
  EXPECT_EQ(Send("i"), "435100000\n");
  // A change on one side still sends both frequencies, so the receive value is repeated unchanged
  // in the last call.
  SendOk({"I  435100010"});
  EXPECT_EQ(driver_.calls,
            (std::vector<Call>{FakeDriverPort::Radio(RADIO_OPEN, 0, 0, BAND_RX_144 | BAND_TX_430),
                               FakeDriverPort::Radio(RADIO_SET_FREQUENCY, 145890000, 435100000),
                               FakeDriverPort::Radio(RADIO_SET_FREQUENCY, 145890000, 435100010)}));
}

TEST_F(RigctldTest, SplitOffMakesTheTransmitterFollowTheMainFrequency) {
  SendOk({"F 145800000", "I 435000000"});  // I waits while split is off
  EXPECT_EQ(Send("s"), "0\nVFOA\n");
  // The stored 435 MHz takes effect here. The transmit band changes from 144 to 430, so this one
  // line causes an open and a tuning call.
  SendOk({"S 1 VFOB"});
  EXPECT_EQ(Send("s"), "1\nVFOB\n");
  // S 0 puts the transmitter back on 145.8 MHz, which needs a third open; the F after it stays in
  // the band and only tunes.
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

// The token and the passband together choose the driver code: FM at 15000 or 20000 is wide and at
// 10000 narrow, FMN is narrow at either width tried, and CW turns narrow at 250. A passband of 0
// picks the mode's default, which is 15000 for FM, 10000 for FMN, 2400 for USB and LSB, and 500
// for CW. The cases run in order on one session, since those with -1 depend on the line before.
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
  // The radios have to be open first; otherwise the modes would only be stored and no SET_MODE
  // would appear.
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
      // The same code goes to both sides because split is off and the transmitter follows the
      // receiver's mode.
      expected.push_back(FakeDriverPort::Radio(RADIO_SET_MODE, c.code, c.code));
    }
    EXPECT_EQ(driver_.calls, expected);
    previous = c.readback;
  }
}

// Modes given before the radios are open are held for each side and go out in one call after the
// open and the tuning.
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

// Power off does more than close the radios: frequency and mode go back to their unset values, so
// nothing old is restored at the next open.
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
  // Power on by itself makes no driver call; the open comes with the next frequency. No SET_MODE
  // follows it, which shows that the FM set earlier is gone.
  SendOk({"\\set_powerstat 1", "F 145800000"});
  EXPECT_EQ(driver_.calls,
            (std::vector<Call>{FakeDriverPort::Radio(RADIO_OPEN, 0, 0, k144),
                               FakeDriverPort::Radio(RADIO_SET_FREQUENCY, 145800000, 145800000)}));
}

// The codes separate three kinds of refusal: -1 for a bad argument, -11 for a known command these
// radios cannot do, and -4 for an unknown command. A surplus argument refuses the whole line, so
// the f in "F 145800000 f" is not run as a second command. Where the extended form is used, the
// arguments are echoed even though they are refused.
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
      {"X AM 2400", "RPRT -1\n"},
      {"K 145800000 USB", "RPRT -1\n"},
      {"K 145800000 AM 0", "RPRT -1\n"},
      {"K 14250000 USB 0", "RPRT -1\n"},
      {"F 145800000,5,5", "RPRT -1\n"},
      {"F 145800000.5,5", "RPRT -1\n"},
      {"F ,", "RPRT -1\n"},
      {"M USB 2400,0", "RPRT -1\n"},  // a passband is a whole number
      {"S 1 2", "RPRT -1\n"},         // Gpredict's integer VFO in toggle modes
      {"S 2 VFOB", "RPRT -1\n"},
      {"S x VFOB", "RPRT -1\n"},
      {"V FOO", "RPRT -1\n"},
      {"V VFOC", "RPRT -1\n"},  // the board's radios have two sides, no third VFO
      {"V MEM", "RPRT -1\n"},
      {"V SubB", "RPRT -1\n"},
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
  // Checked once after the table, which is enough because the list is not cleared between lines.
  EXPECT_TRUE(driver_.calls.empty());
}

// VFOA, Main and RX name the receive side, VFOB, Sub and TX the transmit side, and f, F, m and M
// act on the side last selected. I, i and x address the transmit side whichever VFO is selected.
TEST_F(RigctldTest, VSelectsTheSideThatFrequencyAndModeAddress) {
  SendOk({"V VFOA", "F 435000000", "V VFOB", "F 145900000", "S 1 VFOB", "V VFOA"});
  EXPECT_EQ(Send("f"), "435000000\n");
  EXPECT_EQ(Send("v"), "VFOA\n");
  EXPECT_EQ(Send("i"), "145900000\n");
  SendOk({"V Sub"});
  EXPECT_EQ(Send("f"), "145900000\n");
  EXPECT_EQ(Send("+v"), "get_vfo:\nVFO: Sub\nRPRT 0\n");
  SendOk({"M USB 0", "V currVFO"});  // currVFO keeps the side in force
  EXPECT_EQ(Send("m"), "USB\n2400\n");
  // The selected side is the transmit side here, so m and x read the same mode. After V Main the
  // receive side shows None, since split is on and only the transmitter was given a mode.
  EXPECT_EQ(Send("x"), "USB\n2400\n");
  SendOk({"V Main"});
  EXPECT_EQ(Send("m"), "None\n0\n");
  SendOk({"V TX", "F 145950000", "V RX"});
  EXPECT_EQ(Send("f"), "435000000\n");
  EXPECT_EQ(driver_.calls.back(), FakeDriverPort::Radio(RADIO_SET_FREQUENCY, 435000000, 145950000));
  // A name that maps to neither side selects nothing.
  EXPECT_EQ(Send("V VFOC"), "RPRT -1\n");
  EXPECT_EQ(Send("v"), "RX\n");
}

// Both sessions share one RadioService, so the second reads the frequency set by the first. The V
// VFOB moves only the session that sent it, and the other stays on its starting side.
TEST_F(RigctldTest, EachConnectionSelectsItsOwnSide) {
  RigctldSession other{lane_, radio_, log_};
  SendOk({"F 435000000", "V VFOB"});
  EXPECT_EQ(other.HandleLine("f").bytes, "435000000\n");
  EXPECT_EQ(other.HandleLine("v").bytes, "VFOA\n");
}

// A single comma is read as a decimal point and the fraction is then dropped, so 145900100,75 is
// tuned as 145900100. The extended reply echoes the argument with the comma as the client wrote
// it.
TEST_F(RigctldTest, DecimalCommasAreTakenAsPoints) {
  SendOk({"F 145900000,000000", "S 1 VFOB", "I 435000000,5"});
  EXPECT_EQ(Send("f"), "145900000\n");
  EXPECT_EQ(Send("i"), "435000000\n");
  EXPECT_EQ(Send("+F 145900100,75"), "set_freq: 145900100,75\nRPRT 0\n");
  EXPECT_EQ(Send("f"), "145900100\n");
}

// K sets the transmit frequency and mode together, and both are checked before either is applied.
TEST_F(RigctldTest, SplitFrequencyAndModeInOneCommand) {
  SendOk({"F 435000000", "S 1 VFOB", "K 145900000 USB 0"});
  EXPECT_EQ(Send("k"), "145900000\nUSB\n2400\n");
  EXPECT_EQ(Send("+k"),
            "get_split_freq_mode:\nTX Frequency: 145900000\nTX Mode: USB\nTX Passband: "
            "2400\nRPRT 0\n");
  // The transmitter was on USB with 2400, yet CW with -1 reads back 500. The old passband is not
  // carried into a different mode; the new mode's default is used.
  EXPECT_EQ(Send("+K 145910000 CW -1"), "set_split_freq_mode: 145910000 CW -1\nRPRT 0\n");
  EXPECT_EQ(Send("i"), "145910000\n");
  EXPECT_EQ(Send("x"), "CW\n500\n");
  // The receive half is 0 because no mode was ever set for the receiver.
  EXPECT_EQ(driver_.calls.back(), FakeDriverPort::Radio(RADIO_SET_MODE, 0, RADIO_MODE_CW));
  // A frequency no band holds leaves the mode alone as well.
  EXPECT_EQ(Send("K 14250000 FM 0"), "RPRT -1\n");
  EXPECT_EQ(Send("x"), "CW\n500\n");
}

// The PKT name is kept for reading back, while the driver gets the code of the voice mode. The
// passband rule carries over too: PKTFM at 10000 becomes narrow FM just as plain FM does.
TEST_F(RigctldTest, DataModesAreTheirVoiceModes) {
  SendOk({"F 145900000"});
  const struct {
    const char* line;
    const char* read;
    std::uint32_t code;
  } cases[] = {
      {"M PKTUSB -1", "PKTUSB\n2400\n", RADIO_MODE_USB},
      {"M PKTLSB 0", "PKTLSB\n2400\n", RADIO_MODE_LSB},
      {"M PKTFM 0", "PKTFM\n15000\n", RADIO_MODE_FM},
      {"M PKTFM 10000", "PKTFM\n10000\n", RADIO_MODE_NFM},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    SendOk({c.line});
    EXPECT_EQ(Send("m"), c.read);
    EXPECT_EQ(driver_.calls.back(), FakeDriverPort::Radio(RADIO_SET_MODE, c.code, c.code));
  }
}

// A known command must answer -11 and not -4, so that a client can tell a missing ability from a
// misspelt name. Adding support for one of these means taking its name, and its byte if it has
// one, out of the tables.
TEST_F(RigctldTest, EveryCommandHamlibKnowsIsAnsweredAsKnown) {
  // hamlib 4.5.4's rigctld commands that these radios cannot do, by long
  // name and by the single byte hamlib gives those without a letter.
  const char* unavailable[] = {
      "set_ts",
      "get_ts",
      "set_level",
      "get_level",
      "set_func",
      "get_func",
      "set_parm",
      "get_parm",
      "vfo_op",
      "scan",
      "set_trn",
      "get_trn",
      "set_rptr_shift",
      "get_rptr_shift",
      "set_rptr_offs",
      "get_rptr_offs",
      "set_ctcss_tone",
      "get_ctcss_tone",
      "set_dcs_code",
      "get_dcs_code",
      "set_ctcss_sql",
      "get_ctcss_sql",
      "set_dcs_sql",
      "get_dcs_sql",
      "set_ptt",
      "get_ptt",
      "set_mem",
      "get_mem",
      "set_channel",
      "get_channel",
      "set_bank",
      "set_rit",
      "get_rit",
      "set_xit",
      "get_xit",
      "set_ant",
      "get_ant",
      "send_dtmf",
      "recv_dtmf",
      "reset",
      "send_cmd",
      "send_cmd_rx",
      "send_morse",
      "stop_morse",
      "wait_morse",
      "send_voice_mem",
      "get_dcd",
      "set_twiddle",
      "get_twiddle",
      "uplink",
      "set_cache",
      "get_cache",
      "power2mW",
      "mW2power",
      "dump_caps",
      "dump_conf",
      "set_vfo_opt",
      "get_vfo_info",
      "get_rig_info",
      "get_vfo_list",
      "get_modes",
      "get_clock",
      "set_clock",
      "halt",
      "pause",
      "password",
      "get_mode_bandwidths",
      "set_separator",
      "get_separator",
      "set_lock_mode",
      "send_raw",
  };
  for (const char* name : unavailable) {
    SCOPED_TRACE(name);
    EXPECT_EQ(Send(std::string("\\") + name), "RPRT -11\n");
    // The extended form echoes the name and the argument even though the command is not carried
    // out.
    EXPECT_EQ(Send(std::string("+\\") + name + " 1"), std::string(name) + ": 1\nRPRT -11\n");
  }
  const unsigned unavailable_bytes[] = {0x89, 0x8a, 0x8b, 0x8c, 0x8d, 0x8e, 0x90, 0x91, 0x92, 0x93,
                                        0x94, 0x95, 0x96, 0x97, 0x98, 0xa0, 0xa1, 0xa2, 0xa4, 0xbb,
                                        0xbc, 0xf1, 0xf2, 0xf3, 0xf4, 0xf5, 0xf6, 0xf7, 0xf8, 0xf9};
  for (unsigned b : unavailable_bytes) {
    SCOPED_TRACE(b);
    // The whole request is one byte above 0x7f, without a backslash or a newline, so it is built
    // from its number.
    EXPECT_EQ(Send(std::string(1, static_cast<char>(b))), "RPRT -11\n");
  }
  // The single bytes of what the radios do answer as their long names.
  EXPECT_EQ(Send("\xf0"), "0\n");
  EXPECT_EQ(Send("\x88"), "1\n");
  EXPECT_EQ(Send("\xa3"), "0\n");
  EXPECT_EQ(Send("\x8f"), RigDumpState());
  EXPECT_TRUE(driver_.calls.empty());
}

// A session started with RadioSide::kTransmit begins on VFOB, and its F and M set the transmitter
// without any S 1. Once tuned that way, the transmitter stops following the receiver, even when
// the other session sends S 0.
TEST(RigctldTransmitPortTest, TunesTheTransmitterOnItsOwnWhateverTheSplit) {
  FakeDriverPort driver;
  MemoryLogger log;
  RadioService radio{driver, log};
  InlineDriverLane lane{{nullptr, &radio, nullptr}};
  RigctldSession downlink{lane, radio, log};
  RigctldSession uplink{lane, radio, log, RadioSide::kTransmit};
  EXPECT_EQ(downlink.HandleLine("F 435000000").bytes, "RPRT 0\n");
  EXPECT_EQ(uplink.HandleLine("v").bytes, "VFOB\n");
  EXPECT_EQ(uplink.HandleLine("f").bytes, "435000000\n");  // follows until tuned
  EXPECT_EQ(uplink.HandleLine("F 145900000").bytes, "RPRT 0\n");
  EXPECT_EQ(uplink.HandleLine("M FM 0").bytes, "RPRT 0\n");
  EXPECT_EQ(downlink.HandleLine("F 435001000").bytes, "RPRT 0\n");
  // On an ordinary pair of sides this would put the transmitter back on the receive frequency.
  // Here the uplink's 145.9 MHz has to survive it.
  EXPECT_EQ(downlink.HandleLine("S 0 VFOA").bytes, "RPRT 0\n");
  // Sets only the receiver, because the uplink has already chosen FM for the transmitter; the last
  // driver call therefore carries USB and FM.
  EXPECT_EQ(downlink.HandleLine("M USB 0").bytes, "RPRT 0\n");
  EXPECT_EQ(uplink.HandleLine("f").bytes, "145900000\n");
  EXPECT_EQ(uplink.HandleLine("m").bytes, "FM\n15000\n");
  EXPECT_EQ(downlink.HandleLine("f").bytes, "435001000\n");
  EXPECT_EQ(driver.calls.back(),
            FakeDriverPort::Radio(RADIO_SET_MODE, RADIO_MODE_USB, RADIO_MODE_FM));
  // Keeps only the tuning calls, so the comparison below shows the frequency pairs without the
  // opens and mode calls in between.
  const std::vector<Call> frequencies = [&] {
    std::vector<Call> out;
    for (const Call& c : driver.calls) {
      if (c.entry == FakeDriverPort::Entry::kRadio && c.message == RADIO_SET_FREQUENCY) {
        out.push_back(c);
      }
    }
    return out;
  }();
  EXPECT_EQ(frequencies,
            (std::vector<Call>{FakeDriverPort::Radio(RADIO_SET_FREQUENCY, 435000000, 435000000),
                               FakeDriverPort::Radio(RADIO_SET_FREQUENCY, 435000000, 145900000),
                               FakeDriverPort::Radio(RADIO_SET_FREQUENCY, 435001000, 145900000)}));
  // On the transmit port V VFOA selects the receive side, as anywhere.
  EXPECT_EQ(uplink.HandleLine("V VFOA").bytes, "RPRT 0\n");
  EXPECT_EQ(uplink.HandleLine("f").bytes, "435001000\n");
}

// The name is stored as the client wrote it and not turned into VFOA or VFOB, so a client that
// compares the answer with what it sent finds a match.
TEST_F(RigctldTest, VfoIsKeptAsGiven) {
  SendOk({"V Sub"});
  EXPECT_EQ(Send("v"), "Sub\n");
  EXPECT_EQ(Send("+v"), "get_vfo:\nVFO: Sub\nRPRT 0\n");
  SendOk({"S 1 Main"});
  EXPECT_EQ(Send("+s"), "get_split_vfo:\nSplit: 1\nTX VFO: Main\nRPRT 0\n");
}

// --- One-direction stations ---------------------------------------------

class OneDirectionTest : public RigctldTest {
 protected:
  OneDirectionTest() {
    // The callback reads bands_ when it is called, so a test can fill in the slots after the
    // fixture has been built.
    radio_.set_slot_bands([this] { return bands_; });
    // The board's rule: a direction no slot serves fails the open.
    driver_.open_result = ZAZO_RESULT_UNSUPPORTED;
  }
  // One mask for each radio slot. The braces zero them, so a slot that a test does not fill in
  // serves no band.
  std::array<std::uint16_t, 4> bands_{};
};

// Split is off, so the transmitter would normally follow to 435 MHz. No slot transmits there, so
// the service opens the receive direction alone and passes 0 as the transmit frequency and mode in
// the later calls.
TEST_F(OneDirectionTest, AReceiveOnlyStationTunesItsReceiver) {
  bands_[0] = BAND_RX_144 | BAND_RX_430;  // Radio1Bands=0003
  EXPECT_EQ(Send("F 435000000"), "RPRT 0\n");
  EXPECT_EQ(Send("M FM 0"), "RPRT 0\n");
  EXPECT_EQ(Send("F 435010000"), "RPRT 0\n");
  EXPECT_EQ(Send("f"), "435010000\n");
  EXPECT_EQ(driver_.calls,
            (std::vector<Call>{FakeDriverPort::Radio(RADIO_OPEN, 0, 0, BAND_RX_430),
                               FakeDriverPort::Radio(RADIO_SET_FREQUENCY, 435000000, 0),
                               FakeDriverPort::Radio(RADIO_SET_MODE, RADIO_MODE_FM, 0),
                               FakeDriverPort::Radio(RADIO_SET_FREQUENCY, 435010000, 0)}));
  // The whole line is compared, so the text tells the user which direction is left out and where
  // the receiver goes.
  EXPECT_NE(std::find(log_.lines.begin(), log_.lines.end(),
                      "radio: no radio slot transmits on 430 MHz: tuning the receiver alone to "
                      "435.000000 MHz"),
            log_.lines.end());
}

// The mirror case: the transmit port tunes a station without a receiver, and the receive half of
// each call is 0. The band sits in slot 2, so the slots before it may be empty.
TEST_F(OneDirectionTest, ATransmitOnlyStationTunesItsTransmitterFromTheTransmitPort) {
  bands_[2] = BAND_TX_144;
  RigctldSession uplink{lane_, radio_, log_, RadioSide::kTransmit};
  EXPECT_EQ(uplink.HandleLine("F 145900000").bytes, "RPRT 0\n");
  EXPECT_EQ(uplink.HandleLine("M USB 0").bytes, "RPRT 0\n");
  EXPECT_EQ(driver_.calls,
            (std::vector<Call>{FakeDriverPort::Radio(RADIO_OPEN, 0, 0, BAND_TX_144),
                               FakeDriverPort::Radio(RADIO_SET_FREQUENCY, 0, 145900000),
                               FakeDriverPort::Radio(RADIO_SET_MODE, 0, RADIO_MODE_USB)}));
}

// Tuning one direction alone is allowed only when the client did not ask for the other one and a
// slot serves the receive frequency. Each case breaks one of these conditions and ends in -9 with
// nothing sent to the driver.
TEST_F(OneDirectionTest, WhereBothDirectionsAreAskedForTheBoardsRuleStands) {
  bands_[0] = BAND_RX_430;
  const struct {
    std::vector<std::string> lines;
    std::string logged;
  } cases[] = {
      // Split on: the client asked for a transmitter.
      {{"S 1 VFOB", "F 435000000", "I 145900000"},
       "radio: no radio slot serves transmit 145.900000 MHz (144 MHz): choose a radio and its "
       "bands in Setup"},
      // A receive frequency no slot serves is never taken alone.
      {{"S 0 VFOA", "F 145800000"},
       "radio: no radio slot serves receive 145.800000 MHz (144 MHz) with transmit 145.800000 "
       "MHz (144 MHz): choose a radio and its bands in Setup"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.lines.back());
    radio_.Close();
    driver_.calls.clear();
    // Sends all lines but the last and expects them to be accepted; the last is the one that must
    // be refused. The second case starts with S 0 because split from the first case outlives the
    // Close() above.
    for (std::size_t i = 0; i + 1 < c.lines.size(); ++i) SendOk({c.lines[i]});
    EXPECT_EQ(Send(c.lines.back()), "RPRT -9\n");
    EXPECT_TRUE(driver_.calls.empty());
    EXPECT_EQ(log_.lines.back(), c.logged);
  }
}

// With both directions served, a single F opens and tunes the pair, and the one-direction rule
// stays out of the way.
TEST_F(OneDirectionTest, BothDirectionsServedOpenAsBefore) {
  bands_[1] = BAND_RX_430 | BAND_TX_430;
  driver_.open_result = ZAZO_RESULT_OK;
  SendOk({"F 435000000"});
  EXPECT_EQ(driver_.calls,
            (std::vector<Call>{FakeDriverPort::Radio(RADIO_OPEN, 0, 0, BAND_RX_430 | BAND_TX_430),
                               FakeDriverPort::Radio(RADIO_SET_FREQUENCY, 435000000, 435000000)}));
}

// --- The owner rule ------------------------------------------------------

class RadioOwnerTest : public ::testing::Test {
 protected:
  // The service takes its time from now_, so a test moves past the owner window by adding to it
  // instead of sleeping.
  RadioOwnerTest() {
    radio_.set_clock([this] { return now_; });
    radio_.set_side_counts(sides_);
  }
  std::string Send(RigctldSession& s, std::string_view line) { return s.HandleLine(line).bytes; }

  FakeDriverPort driver_;
  MemoryLogger log_;
  RadioSideCounts sides_[2];
  RadioService radio_{driver_, log_};
  InlineDriverLane lane_{{nullptr, &radio_, nullptr}};
  RadioService::Clock::time_point now_{};
  // The two sessions differ in id and name. The name is what owner_name() returns and what the
  // refusal log shows for both parties.
  RigctldSession tracker_{lane_, radio_, log_, RadioSide::kReceive, 1, "rigctld 127.0.0.1:1000"};
  RigctldSession logger_{lane_, radio_, log_, RadioSide::kReceive, 2, "rigctld 127.0.0.1:2000"};
};

// Ownership is held per side: tracker_ takes receive by tuning it, while transmit stays free for
// others. Another connection may still read the owned side, but settings on it get -9, power off
// included.
TEST_F(RadioOwnerTest, ATrackerOwnsTheSideItTunesWhileItTunesIt) {
  EXPECT_EQ(Send(tracker_, "F 435000000"), "RPRT 0\n");
  now_ += std::chrono::seconds(1);
  EXPECT_EQ(Send(tracker_, "F 435000010"), "RPRT 0\n");
  EXPECT_EQ(radio_.owner_name(RadioSide::kReceive), "rigctld 127.0.0.1:1000");
  EXPECT_EQ(radio_.owner_name(RadioSide::kTransmit), "");
  const Exchange refused[] = {
      {"F 145900000", "RPRT -9\n"},
      {"M USB 0", "RPRT -9\n"},
      {"+F 145900000", "set_freq: 145900000\nRPRT -9\n"},
      {"\\set_powerstat 0", "RPRT -9\n"},
      {"f", "435000010\n"},  // reads are everyone's
  };
  for (const Exchange& c : refused) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(Send(logger_, c.line), c.reply);
  }
  // Several settings are refused above, but the log names the pair of connections only once, so a
  // client that keeps retrying does not fill it.
  EXPECT_EQ(std::count(log_.lines.begin(), log_.lines.end(),
                       "radio: refusing receive settings from rigctld 127.0.0.1:2000: rigctld "
                       "127.0.0.1:1000 is tracking that side"),
            1);
  // Each refusal counts on the side it would have set.
  EXPECT_EQ(sides_[0].refusals.value(), 4u);
  // The four receive refusals are F, M, the extended F and power off; the f read is not counted.
  EXPECT_EQ(sides_[1].refusals.value(), 0u);
  // The other side is free: split and its frequency.
  EXPECT_EQ(Send(logger_, "S 1 VFOB"), "RPRT 0\n");
  EXPECT_EQ(Send(logger_, "I 145900000"), "RPRT 0\n");
  // Silence for the owner window ends the ownership.
  now_ += RadioService::kOwnerWindow + std::chrono::seconds(1);
  // The clock now stands one second past the owner window since the tracker's last F, so the side
  // can be taken.
  EXPECT_EQ(Send(logger_, "F 435100000"), "RPRT 0\n");
}

TEST_F(RadioOwnerTest, TheOwnersDepartureReleasesItsSide) {
  auto gpredict = std::make_unique<RigctldSession>(lane_, radio_, log_, RadioSide::kTransmit, 3,
                                                   "rigctld 127.0.0.1:3000");
  EXPECT_EQ(Send(*gpredict, "F 145900000"), "RPRT 0\n");
  EXPECT_EQ(Send(*gpredict, "F 145900010"), "RPRT 0\n");
  EXPECT_EQ(Send(logger_, "I 145950000"), "RPRT -9\n");
  EXPECT_EQ(Send(logger_, "S 1 VFOB"), "RPRT -9\n");
  gpredict.reset();
  // The clock has not moved, so it is the session's destruction and not the owner window that
  // frees the side.
  EXPECT_EQ(Send(logger_, "I 145950000"), "RPRT 0\n");
}

// With shared control nobody becomes the owner, so the second connection may retune at once and
// owner_name() stays empty.
TEST_F(RadioOwnerTest, SharedControlLetsEveryoneSet) {
  radio_.set_shared_control(true);
  EXPECT_EQ(Send(tracker_, "F 435000000"), "RPRT 0\n");
  EXPECT_EQ(Send(tracker_, "F 435000010"), "RPRT 0\n");
  EXPECT_EQ(Send(logger_, "F 435000020"), "RPRT 0\n");
  EXPECT_EQ(radio_.owner_name(RadioSide::kReceive), "");
}

}  // namespace
}  // namespace zazo::zazod

namespace zazo::zazod {
namespace {

// Which line may take the place of the one before it: a new value for the
// same side, never a different setting, and never a mode set that keeps the
// passband the earlier one would have set.
TEST_F(RigctldTest, AFrequencyOrModeSetOvertakesTheOneBeforeForTheSameSideOnly) {
  // The spelling does not matter: \set_freq and +F count as the same setting as F. X CW 250 may
  // replace X CW 500 because it states its own passband. A line that would be refused can neither
  // overtake nor be overtaken, as the pairs with 99 Hz show.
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
    // Overtakes() only judges the two texts. It runs neither of them, which the empty call list
    // below confirms.
    EXPECT_EQ(session_.Overtakes(c.earlier, c.later), c.overtakes);
  }
  EXPECT_TRUE(driver_.calls.empty());
}

// The overtaken line is not run, but its client still expects one reply for each request. The
// reply takes the form of its own line, echo included, and the result code from the caller.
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
    // Starting with text already in the buffer shows that the reply is appended and that earlier
    // replies stay in place.
    std::string out = "before\n";
    session_.AppendOvertakenReply(c.line, c.code, out);
    EXPECT_EQ(out, std::string("before\n") + c.reply);
  }
}

}  // namespace
}  // namespace zazo::zazod
