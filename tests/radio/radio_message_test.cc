/*
 * Exercises RadioMessage from open through frequency and mode changes to close, and checks the
 * answers, the stored selections and the bytes written to the ports. A test names its slots and
 * fills the settings store first, because RADIO_OPEN loads the definitions and picks a transmit
 * and a receive radio. The later messages work from those two selections in d_.radio. Sent both
 * returns and discards the recorded bytes, so a bare call to it drops the traffic of the setup
 * steps.
 */
#include "radio/radio_message.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

#include "driver/driver.h"
#include "radio/command_macro.h"
#include "radio/radio_definitions.h"
#include "support/allocation_counter.h"
#include "support/byte_strings.h"
#include "support/memory_profile_store.h"
#include "support/recording_ports.h"
#include "zazo/zazo.h"

namespace zazo {
namespace {

using testing::Bytes;
using testing::Hex;

// The data ports behind port_index 0 and 1; the tests also use index 2, which has no port and
// gives a data_port of 0.
constexpr std::uint16_t kPortA = 0x3E2;
constexpr std::uint16_t kPortB = 0x3E3;
constexpr const char* kNames[] = {"R0", "R1", "R2", "R3"};

// One run of bytes written to one data port.
struct PortRun {
  std::uint16_t port;
  Bytes bytes;
  bool operator==(const PortRun&) const = default;
};

// Lets a failed comparison print the runs readably; it has to sit in the namespace of PortRun to
// be found by argument-dependent lookup.
std::ostream& operator<<(std::ostream& os, const PortRun& r) {
  os << std::hex << r.port << ":";
  // Without the cast a byte would print as a character instead of a hex number.
  for (std::uint8_t b : r.bytes) os << " " << static_cast<int>(b);
  return os;
}

class RadioMessageTest : public ::testing::Test {
 protected:
  RadioMessageTest() : d_(MakePlatform()) {
    ports_.read_handler = [](std::uint16_t) -> std::uint8_t { return 0x01; };
  }

  Platform MakePlatform() {
    Platform p;
    p.ports = &ports_;
    p.profile = &store_;
    return p;
  }

  // Names slot `slot` and gives it port and bands.
  void Slot(int slot, const char* name, std::int16_t port, std::uint16_t bands) {
    // The name doubles as the settings section the slot reads. In bands the high byte holds the
    // transmit bands and the low byte the receive bands, so 0x0102 can do both directions of the
    // default request.
    std::strcpy(d_.radio.slots[slot].name, name);
    d_.radio.slots[slot].port_index = port;
    d_.radio.slots[slot].bands = bands;
  }

  // For the set and get messages p1 belongs to the receive side and p2 to the transmit side,
  // although the transmit bytes go out first.
  std::int16_t Message(std::uint16_t message, std::intptr_t p1 = 0, std::intptr_t p2 = 0,
                       std::uint16_t bands = 0, std::uint16_t device = 0) {
    return RadioMessage(d_, device, message, p1, p2, bands, 0);
  }

  // Data bytes written since the last call, grouped into runs per port.
  std::vector<PortRun> Sent() {
    std::vector<PortRun> runs;
    for (const auto& a : ports_.log) {
      // Reads and writes to 0x3E1 accompany every data byte; they carry no radio data and are left
      // out.
      if (!a.write || a.port == 0x3E1) continue;
      // A new run starts only when the port changes, so the order between ports stays visible:
      // bytes to A, B and A again give three runs.
      if (runs.empty() || runs.back().port != a.port) runs.push_back({a.port, {}});
      runs.back().bytes.push_back(a.value);
    }
    ports_.log.clear();
    return runs;
  }

  // Four radios, each sending its own marker bytes.
  void FourMarkedRadios() {
    for (int s = 0; s < 4; ++s) {
      char value[16];
      for (const char* key : {"Open", "Close", "FreqTX", "FreqRX", "ModeTXFM", "ModeTXNFM",
                              "ModeTXUSB", "ModeTXLSB", "ModeTXCW", "ModeTXNCW", "ModeRXFM",
                              "ModeRXNFM", "ModeRXUSB", "ModeRXLSB", "ModeRXCW", "ModeRXNCW"}) {
        // Plain text in a macro is sent as it stands, so the marker names both the key and the
        // slot: ModeTXUSB0 can only come from slot 0. The longest marker has ten characters and
        // fits the buffer.
        std::snprintf(value, sizeof value, "%s%d", key, s);
        store_.Set(kNames[s], key, value);
      }
    }
  }

  std::pair<std::uint32_t, std::uint32_t> Get(std::uint16_t message) {
    // The two seeds differ from each other and from the values tested, so a get that fails to
    // write a result is noticed.
    std::uint32_t rx = 0xDEAD, tx = 0xBEEF;
    EXPECT_EQ(Message(message, reinterpret_cast<std::intptr_t>(&rx),
                      reinterpret_cast<std::intptr_t>(&tx)),
              0);
    return {rx, tx};
  }

  testing::RecordingPorts ports_;
  testing::MemoryProfileStore store_;
  Driver d_;
};

Bytes Text(const char* s) { return testing::TextBytes(s); }

// The device is checked before the message: device 1 with message 1 answers 2, while the same
// message on device 0 answers 1.
TEST_F(RadioMessageTest, Dispatch) {
  const struct {
    std::uint16_t device, message;
    std::int16_t result;
  } cases[] = {
      {1, 1, 2}, {1, 2, 2},  {1, 4, 2},  {0xFFFF, 9, 2},
      {0, 1, 1}, {0, 0, 11}, {0, 8, 11}, {0, 65535, 11},
  };
  Slot(0, "R0", 0, 0x0102);
  store_.Set("R0", "Open", "\\01");
  for (const auto& c : cases) {
    EXPECT_EQ(Message(c.message, 5, 6, 0, c.device), c.result) << c.device << " " << c.message;
  }
  EXPECT_TRUE(ports_.log.empty());
  // None of these calls got as far as loading definitions, and the 6 passed as p2 was not stored
  // as a frequency.
  EXPECT_EQ(store_.reads(), 0);
  EXPECT_EQ(d_.radio.tx_selection.freq, 0u);
}

TEST_F(RadioMessageTest, WorkedExample) {
  Slot(0, "Tx Rig", 0, BAND_TX_144);
  Slot(1, "Rx Rig", 1, BAND_RX_430);
  store_.Set("Tx Rig", "Frequency", "BCD4");
  store_.Set("Tx Rig", "FreqTX", "\\01");
  store_.Set("Rx Rig", "Frequency", "BCD5I");
  // The part after !RX is kept aside and sent behind the frequency. So 435000000 in BCD5I, 00 00
  // 00 35 04, lands between the 05 and the closing FD.
  store_.Set("Rx Rig", "FreqRX", "\\FE \\FE \\00 \\E0 \\05 !RX \\FD");
  ASSERT_EQ(Message(RADIO_OPEN, 0, 0, 0), 0);
  EXPECT_TRUE(Sent().empty());  // no Open macros
  ASSERT_EQ(Message(RADIO_SET_FREQUENCY, 435000000, 145950000), 0);
  const std::vector<PortRun> want = {
      {kPortA, Hex("01 14 59 50 00")},
      {kPortB, Hex("FE FE 00 E0 05 00 00 00 35 04 FD")},
  };
  EXPECT_EQ(Sent(), want);
  EXPECT_EQ(Get(RADIO_GET_FREQUENCY), std::make_pair(435000000u, 145950000u));
}

TEST_F(RadioMessageTest, OpenChoosesLowestSlotPerDirection) {
  // The high byte of the request is matched against the slots for transmit and the low byte for
  // receive, and one common bit is enough. With 0x0C10, slot 1 offers 08 and wins transmit over
  // slot 2 with 04, while slot 3 is the only one with receive bit 10.
  const struct {
    std::uint16_t bands[4];
    std::uint16_t request;
    std::int16_t tx, rx;
    std::vector<PortRun> opens;
  } cases[] = {
      // Band request 0 is 0x0102.
      {{0x0100, 0x0000, 0x0002, 0}, 0, 0, 2, {{kPortA, Text("Open0")}, {kPortB, Text("Open2")}}},
      {{0x0100, 0x0000, 0x0002, 0},
       0x0102,
       0,
       2,
       {{kPortA, Text("Open0")}, {kPortB, Text("Open2")}}},
      // One slot for both directions: its Open goes once.
      {{0x0101, 0, 0, 0}, 0x0101, 0, 0, {{kPortA, Text("Open0")}}},
      {{0x0303, 0x0202, 0, 0}, 0x0202, 0, 0, {{kPortA, Text("Open0")}}},
      // Any requested band will do; whole bytes are compared.
      {{0, 0x0800, 0x0400, 0x0010},
       0x0C10,
       1,
       3,
       {{kPortB, Text("Open1")}, {kPortA, Text("Open3")}}},
      {{0, 0, 0, 0xFFFF}, 0x8080, 3, 3, {{kPortA, Text("Open3")}}},
  };
  const std::int16_t kPorts[] = {0, 1, 1, 0};
  FourMarkedRadios();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.request);
    // All four slots are set again in each case, so no bands remain from the case before.
    for (int s = 0; s < 4; ++s) Slot(s, kNames[s], kPorts[s], c.bands[s]);
    Sent();
    EXPECT_EQ(Message(RADIO_OPEN, 0, 0, c.request), 0);
    EXPECT_EQ(d_.radio.tx_selection.radio, c.tx);
    EXPECT_EQ(d_.radio.rx_selection.radio, c.rx);
    EXPECT_EQ(d_.radio.tx_selection.data_port, kPorts[c.tx] ? kPortB : kPortA);
    EXPECT_EQ(d_.radio.rx_selection.data_port, kPorts[c.rx] ? kPortB : kPortA);
    EXPECT_EQ(Sent(), c.opens);
  }
}

TEST_F(RadioMessageTest, OpenWithoutRadioForADirectionAnswers11AndSendsNothing) {
  FourMarkedRadios();
  Slot(0, "R0", 0, 0x0100);
  Slot(1, "R1", 1, 0x0001);
  d_.radio.tx_selection.freq = 7;
  d_.radio.rx_selection.mode = 8;
  // Transmit 01 finds slot 0, but receive 02 is not in slot 1's 01. The transmit choice is still
  // recorded, yet its Open macro is held back because the open as a whole failed.
  EXPECT_EQ(Message(RADIO_OPEN, 0, 0, 0x0102), 11);
  EXPECT_TRUE(Sent().empty());
  EXPECT_EQ(d_.radio.tx_selection.radio, 0);
  EXPECT_EQ(d_.radio.tx_selection.data_port, kPortA);
  EXPECT_EQ(d_.radio.rx_selection.radio, -1);
  EXPECT_EQ(d_.radio.rx_selection.data_port, 0);
  EXPECT_EQ(d_.radio.tx_selection.freq, 7u);  // open leaves Freq and Mode
  EXPECT_EQ(d_.radio.rx_selection.mode, 8u);
  // Now the other way round: no slot has transmit band 04, and slot 1 serves receive band 01.
  EXPECT_EQ(Message(RADIO_OPEN, 0, 0, 0x0401), 11);
  EXPECT_EQ(d_.radio.tx_selection.radio, -1);
  EXPECT_EQ(d_.radio.rx_selection.radio, 1);
  EXPECT_TRUE(Sent().empty());
}

TEST_F(RadioMessageTest, DirectionWithoutRadioIsSkippedByLaterMessages) {
  FourMarkedRadios();
  Slot(0, "R0", 1, 0x0100);
  store_.Set("R0", "Frequency", "TEXT11");
  ASSERT_EQ(Message(RADIO_OPEN, 0, 0, 0x0102), 11);  // no receive radio
  EXPECT_EQ(Message(RADIO_SET_FREQUENCY, 435000000, 145950000), 0);
  // The first 0 after FreqTX is the slot number of the marker; the eleven digits 00145950000
  // follow it.
  EXPECT_EQ(Sent(), (std::vector<PortRun>{{kPortB, Text("FreqTX000145950000")}}));
  EXPECT_EQ(Message(RADIO_SET_MODE, RADIO_MODE_FM, RADIO_MODE_USB), 0);
  EXPECT_EQ(Sent(), (std::vector<PortRun>{{kPortB, Text("ModeTXUSB0")}}));
  // The receive frequency is stored even though there was no radio to send it to.
  EXPECT_EQ(Get(RADIO_GET_FREQUENCY), std::make_pair(435000000u, 145950000u));
  EXPECT_EQ(Get(RADIO_GET_MODE), std::make_pair(1u, 2u));
  EXPECT_EQ(Message(RADIO_CLOSE), 0);
  EXPECT_EQ(Sent(), (std::vector<PortRun>{{kPortB, Text("Close0")}}));
  // Neither direction found: nothing is sent at all.
  Slot(0, "R0", 1, 0);
  ASSERT_EQ(Message(RADIO_OPEN, 0, 0, 0x0102), 11);
  EXPECT_EQ(Message(RADIO_SET_FREQUENCY, 1, 2), 0);
  EXPECT_EQ(Message(RADIO_SET_MODE, 1, 1), 0);
  EXPECT_EQ(Message(RADIO_CLOSE), 0);
  EXPECT_TRUE(Sent().empty());
}

TEST_F(RadioMessageTest, SetFrequencySendsBothSequencesAlways) {
  FourMarkedRadios();
  Slot(2, "R2", 0, 0x0101);
  store_.Set("R2", "Frequency", "BCD5I");
  store_.Set("R2", "FreqTX", "T !TX \\FD");
  store_.Set("R2", "FreqRX", "R !RX \\FC");
  ASSERT_EQ(Message(RADIO_OPEN, 0, 0, 0x0101), 0);
  Sent();
  // The second pass repeats the same frequency and must send it again, so an unchanged value is
  // not skipped. Both directions share port A and therefore form a single run.
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(Message(RADIO_SET_FREQUENCY, 145950000, 145950000), 0);
    const std::vector<PortRun> want = {{kPortA, Hex("54 00 00 95 45 01 FD 52 00 00 95 45 01 FC")}};
    EXPECT_EQ(Sent(), want);
  }
}

TEST_F(RadioMessageTest, SetFrequencyUsesFormatCopiedAtOpen) {
  Slot(0, "R0", 0, 0x0101);
  store_.Set("R0", "Frequency", "TEXT11");
  store_.Set("R0", "FreqTX", "FA");
  store_.Set("R0", "FreqRX", "FB !RX ;");
  // FreqTX has no marker of its own, yet its frequency is followed by the semicolon set here,
  // because the slot has one AfterTX buffer for all its keys.
  store_.Set("R0", "Open", "!TX ;");
  ASSERT_EQ(Message(RADIO_OPEN, 0, 0, 0x0101), 0);
  Sent();
  d_.radio.slots[0].format = kFreqFormatBcd4;  // changed after the open
  ASSERT_EQ(Message(RADIO_SET_FREQUENCY, 435000000, 145950000), 0);
  EXPECT_EQ(Sent(), (std::vector<PortRun>{{kPortA, Text("FA00145950000;FB00435000000;")}}));
  // Format 0: no frequency bytes, the macros still go.
  d_.radio.tx_selection.format = 0;
  d_.radio.rx_selection.format = 9;
  ASSERT_EQ(Message(RADIO_SET_FREQUENCY, 1, 2), 0);
  EXPECT_EQ(Sent(), (std::vector<PortRun>{{kPortA, Text("FA;FB;")}}));
}

TEST_F(RadioMessageTest, SetModeSendsTheMacrosOfTheCodes) {
  FourMarkedRadios();
  Slot(0, "R0", 0, 0x0100);
  Slot(1, "R1", 1, 0x0002);
  ASSERT_EQ(Message(RADIO_OPEN, 0, 0, 0), 0);
  Sent();
  const struct {
    std::uint32_t code;
    const char* tx;
    const char* rx;
  } modes[] = {
      {0x0001, "ModeTXFM0", "ModeRXFM1"},   {0x0002, "ModeTXUSB0", "ModeRXUSB1"},
      {0x0004, "ModeTXLSB0", "ModeRXLSB1"}, {0x0008, "ModeTXCW0", "ModeRXCW1"},
      {0x1001, "ModeTXNFM0", "ModeRXNFM1"}, {0x1008, "ModeTXNCW0", "ModeRXNCW1"},
  };
  for (const auto& m : modes) {
    EXPECT_EQ(Message(RADIO_SET_MODE, m.code, m.code), 0);
    EXPECT_EQ(Sent(), (std::vector<PortRun>{{kPortA, Text(m.tx)}, {kPortB, Text(m.rx)}})) << m.code;
  }
  // Transmit first, then receive.
  EXPECT_EQ(Message(RADIO_SET_MODE, RADIO_MODE_LSB, RADIO_MODE_USB), 0);
  EXPECT_EQ(Sent(),
            (std::vector<PortRun>{{kPortA, Text("ModeTXUSB0")}, {kPortB, Text("ModeRXLSB1")}}));
  // Codes outside the table select nothing but are stored as passed.
  for (std::uint32_t code : {0u, 3u, 0x1002u, 0x00010001u, 0xFFFFFFFFu, 0x1000u}) {
    EXPECT_EQ(Message(RADIO_SET_MODE, code, code), 0);
    EXPECT_TRUE(Sent().empty()) << code;
    EXPECT_EQ(Get(RADIO_GET_MODE), std::make_pair(code, code));
  }
  // An unknown transmit code does not hold back the receive macro.
  EXPECT_EQ(Message(RADIO_SET_MODE, 0x1001, 0x00010001), 0);
  EXPECT_EQ(Sent(), (std::vector<PortRun>{{kPortB, Text("ModeRXNFM1")}}));
  EXPECT_EQ(Get(RADIO_GET_MODE), std::make_pair(0x1001u, 0x00010001u));
}

TEST_F(RadioMessageTest, ParametersAreTakenFromTheirLow32Bits) {
  if (sizeof(std::intptr_t) < 8) GTEST_SKIP() << "pointer-sized parameters are 32 bits";
  Slot(0, "R0", 0, 0x0101);
  FourMarkedRadios();
  ASSERT_EQ(Message(RADIO_OPEN, 0, 0, 0x0101), 0);
  Sent();
  const std::intptr_t high = static_cast<std::intptr_t>(std::uint64_t{1} << 32);
  // Bit 32 is dropped before the lookup, leaving 2 for receive and 1 for transmit, hence USB and
  // FM.
  EXPECT_EQ(Message(RADIO_SET_MODE, high + 2, high + 1), 0);
  EXPECT_EQ(Sent(), (std::vector<PortRun>{{kPortA, Text("ModeTXFM0ModeRXUSB0")}}));
  EXPECT_EQ(Message(RADIO_SET_FREQUENCY, high + 5, high + 6), 0);
  EXPECT_EQ(Get(RADIO_GET_FREQUENCY), std::make_pair(5u, 6u));
}

TEST_F(RadioMessageTest, CloseZeroesValuesAndKeepsTheRadios) {
  FourMarkedRadios();
  Slot(0, "R0", 0, 0x0100);
  Slot(3, "R3", 1, 0x0002);
  store_.Set("R3", "Frequency", "BCD4");
  ASSERT_EQ(Message(RADIO_OPEN), 0);
  ASSERT_EQ(Message(RADIO_SET_FREQUENCY, 1, 2), 0);
  ASSERT_EQ(Message(RADIO_SET_MODE, 4, 8), 0);
  Sent();
  EXPECT_EQ(Message(RADIO_CLOSE), 0);
  EXPECT_EQ(Sent(), (std::vector<PortRun>{{kPortA, Text("Close0")}, {kPortB, Text("Close3")}}));
  // Only the frequency and mode are zeroed; radio, port and format stay as the open set them.
  EXPECT_EQ(Get(RADIO_GET_FREQUENCY), std::make_pair(0u, 0u));
  EXPECT_EQ(Get(RADIO_GET_MODE), std::make_pair(0u, 0u));
  EXPECT_EQ(d_.radio.tx_selection.radio, 0);
  EXPECT_EQ(d_.radio.rx_selection.radio, 3);
  EXPECT_EQ(d_.radio.rx_selection.data_port, kPortB);
  EXPECT_EQ(d_.radio.rx_selection.format, kFreqFormatBcd4);
  // One radio for both: Close once.
  Slot(0, "R0", 0, 0x0102);
  // Slot 3 still offers the receive band, but slot 0 now does too and has the lower number, so it
  // takes both directions.
  ASSERT_EQ(Message(RADIO_OPEN), 0);
  Sent();
  EXPECT_EQ(Message(RADIO_CLOSE), 0);
  EXPECT_EQ(Sent(), (std::vector<PortRun>{{kPortA, Text("Close0")}}));
}

TEST_F(RadioMessageTest, SlotWithoutControllerCanBeChosenAndSendsNothing) {
  FourMarkedRadios();
  Slot(0, "R0", 2, 0x0102);
  // Having no controller does not disqualify a slot: the open answers 0, not the 11 of a failed
  // search, and the later messages succeed silently.
  EXPECT_EQ(Message(RADIO_OPEN), 0);
  EXPECT_EQ(d_.radio.tx_selection.radio, 0);
  EXPECT_EQ(d_.radio.tx_selection.data_port, 0);
  EXPECT_EQ(Message(RADIO_SET_FREQUENCY, 1, 2), 0);
  EXPECT_EQ(Message(RADIO_CLOSE), 0);
  EXPECT_TRUE(ports_.log.empty());
}

TEST_F(RadioMessageTest, ClearRadioSelectionsKeepsFormat) {
  for (RadioSelection* s : {&d_.radio.tx_selection, &d_.radio.rx_selection}) {
    *s = RadioSelection{-1, kPortB, kFreqFormatBcd5i, 145950000, 2};
  }
  ClearRadioSelections(d_);
  for (const RadioSelection* s : {&d_.radio.tx_selection, &d_.radio.rx_selection}) {
    // The radio goes back to 0, which is a real slot, and not to the -1 of a failed search. It is
    // the zero data port that keeps slot 0's macros from being sent.
    EXPECT_EQ(s->radio, 0);
    EXPECT_EQ(s->data_port, 0);
    EXPECT_EQ(s->format, kFreqFormatBcd5i);
    EXPECT_EQ(s->freq, 0u);
    EXPECT_EQ(s->mode, 0u);
  }
}

TEST_F(RadioMessageTest, BeforeAnyOpenSlotZeroMacrosGoNowhere) {
  FourMarkedRadios();
  Slot(0, "R0", 0, 0x0102);
  // With the macros loaded, the empty log below cannot be put down to empty macros.
  LoadRadioDefinitions(d_);  // macros in memory, as after an earlier open
  ClearRadioSelections(d_);
  EXPECT_EQ(Message(RADIO_SET_FREQUENCY, 1, 2), 0);
  EXPECT_EQ(Message(RADIO_SET_MODE, 1, 1), 0);
  EXPECT_EQ(Message(RADIO_CLOSE), 0);
  EXPECT_TRUE(ports_.log.empty());
}

TEST_F(RadioMessageTest, OpenRereadsTheDefinitions) {
  Slot(0, "R0", 0, 0x0102);
  store_.Set("R0", "Open", "A");
  ASSERT_EQ(Message(RADIO_OPEN), 0);
  EXPECT_EQ(Sent(), (std::vector<PortRun>{{kPortA, Text("A")}}));
  // An edited setting takes effect at the next open; no separate load is needed.
  store_.Set("R0", "Open", "B");
  ASSERT_EQ(Message(RADIO_OPEN), 0);
  EXPECT_EQ(Sent(), (std::vector<PortRun>{{kPortA, Text("B")}}));
}

TEST_F(RadioMessageTest, GetWithNullPointerWritesNothingThere) {
  // No radio has been opened, but the values are stored and can be read back. A null pointer skips
  // its own direction and the other result is still written.
  ASSERT_EQ(Message(RADIO_SET_FREQUENCY, 10, 20), 0);
  std::uint32_t tx = 0;
  EXPECT_EQ(Message(RADIO_GET_FREQUENCY, 0, reinterpret_cast<std::intptr_t>(&tx)), 0);
  EXPECT_EQ(tx, 20u);
  std::uint32_t rx = 0;
  EXPECT_EQ(Message(RADIO_GET_MODE, reinterpret_cast<std::intptr_t>(&rx), 0), 0);
  EXPECT_EQ(rx, 0u);
}

TEST_F(RadioMessageTest, SetFrequencyAndSetModeAllocateNothing) {
  FourMarkedRadios();
  Slot(0, "R0", 0, 0x0100);
  Slot(1, "R1", 1, 0x0002);
  store_.Set("R0", "Frequency", "BCD4");
  store_.Set("R1", "Frequency", "TEXT11");
  ASSERT_EQ(Message(RADIO_OPEN), 0);
  // The reserve and the open come before the counter is created, so what they allocate is not
  // counted.
  ports_.log.reserve(100000);  // the recorder's own growth is not the driver's
  const testing::AllocationCounter counter;
  for (std::uint32_t i = 0; i < 10; ++i) {
    RadioMessage(d_, 0, RADIO_SET_FREQUENCY, 435000000 + i, 145950000 + i, 0, 0);
    RadioMessage(d_, 0, RADIO_SET_MODE, RADIO_MODE_FM, RADIO_MODE_NCW, 0, 0);
  }
  EXPECT_EQ(counter.count(), 0u);
  // Proves that the loop really sent bytes, so a count of zero means something.
  EXPECT_GT(ports_.log.size(), 100u);
}

// Checks the counter itself: if it missed a plain heap allocation, the zero expected in the test
// above would prove nothing.
TEST_F(RadioMessageTest, CounterSeesAllocations) {
  const testing::AllocationCounter counter;
  auto p = std::make_unique<int>(3);
  EXPECT_EQ(counter.count(), 1u);
  EXPECT_EQ(*p, 3);
}

}  // namespace
}  // namespace zazo
