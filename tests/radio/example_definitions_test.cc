// The sample settings file in share/ drives three radios over their own
// control protocols; this checks the bytes each protocol expects.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "driver/driver.h"
#include "library/driver_proc.h"
#include "platform/ini_profile_store.h"
#include "radio/radio_message.h"
#include "settings/settings.h"
#include "sim/byte_sink.h"
#include "sim/simulated_board.h"
#include "sim/simulated_serial.h"
#include "support/byte_strings.h"
#include "support/temp_dir.h"
#include "support/virtual_clock.h"
#include "zazo/zazo.h"

namespace zazo {
namespace {

using testing::Bytes;
using testing::Hex;
using testing::TextBytes;

class ExampleDefinitionsTest : public ::testing::Test {
 protected:
  ExampleDefinitionsTest() : d_(MakePlatform()) {
    std::filesystem::copy_file(std::filesystem::path(ZAZO_SOURCE_DIR) / "share/zlmdrv.ini.example",
                               dir_.File(kSettingsFile));
    serial_.SetSink(0, &sink_);
    serial_.SetSink(1, &sink_);
    // Library start-up reads the slots and line settings; enabling programs
    // both controllers and clears the selections.
    LibraryInit(d_, 1);
    DriverProc(d_, 0, 0, DRV_ENABLE, 0, 0);
  }
  ~ExampleDefinitionsTest() override { DriverProc(d_, 0, 0, DRV_DISABLE, 0, 0); }

  Platform MakePlatform() {
    Platform p;
    p.ports = &board_;
    p.gate = &clock_;
    p.timers = &clock_;
    p.profile = &store_;
    return p;
  }

  std::int16_t Message(std::uint16_t message, std::intptr_t p1 = 0, std::intptr_t p2 = 0,
                       std::uint16_t bands = 0) {
    return RadioMessage(d_, 0, message, p1, p2, bands, 0);
  }

  // Bytes each controller sent since the last call.
  std::pair<Bytes, Bytes> Sent() {
    std::pair<Bytes, Bytes> out{sink_.BytesOf(0), sink_.BytesOf(1)};
    sink_.entries.clear();
    return out;
  }

  testing::TempDir dir_;
  IniProfileStore store_{dir_.path()};
  sim::SimulatedSerial serial_;
  sim::MemorySink sink_;
  testing::VirtualClock clock_;
  sim::SimulatedBoard board_{clock_, &serial_};
  Driver d_;
};

TEST_F(ExampleDefinitionsTest, StationLoads) {
  EXPECT_STREQ(d_.radio.slots[0].name, "Yaesu FT-847");
  EXPECT_STREQ(d_.radio.slots[1].name, "Icom IC-910H");
  EXPECT_STREQ(d_.radio.slots[2].name, "Kenwood TS-2000");
  EXPECT_STREQ(d_.radio.slots[3].name, "None");
  EXPECT_EQ(d_.radio.slots[2].bands, 0x0404);
  EXPECT_EQ(store_.GetInt("Radios", "NumberOfRadios", 0, kSettingsFile), 3);
  // The lines run as the radios want them.
  EXPECT_EQ(serial_.line(0).baud, 4800u);
  EXPECT_EQ(serial_.line(0).data_bits, 8);
  EXPECT_EQ(serial_.line(0).parity, sim::Parity::kNone);
  EXPECT_EQ(serial_.line(0).stop_bits, sim::StopBits::kTwo);
  EXPECT_EQ(serial_.line(1).baud, 9600u);
  EXPECT_EQ(serial_.line(1).stop_bits, sim::StopBits::kOne);
}

TEST_F(ExampleDefinitionsTest, YaesuTransmitsAndIcomReceives) {
  ASSERT_EQ(Message(RADIO_OPEN, 0, 0, BAND_TX_144 | BAND_RX_430), 0);
  EXPECT_EQ(d_.radio.slots[0].format, kFreqFormatBcd4);
  EXPECT_EQ(d_.radio.slots[1].format, kFreqFormatBcd5i);
  // CAT on, satellite mode on; CI-V VFO mode.
  EXPECT_EQ(Sent(), std::pair(Hex("00 00 00 00 00 00 00 00 00 4E"), Hex("FE FE 60 E0 07 FD")));

  ASSERT_EQ(Message(RADIO_SET_FREQUENCY, 435000000, 145950000), 0);
  EXPECT_EQ(Sent(), std::pair(Hex("14 59 50 00 21"), Hex("FE FE 60 E0 05 00 00 00 35 04 FD")));

  ASSERT_EQ(Message(RADIO_SET_MODE, RADIO_MODE_FM, RADIO_MODE_USB), 0);
  EXPECT_EQ(Sent(), std::pair(Hex("01 00 00 00 27"), Hex("FE FE 60 E0 06 05 01 FD")));
  ASSERT_EQ(Message(RADIO_SET_MODE, RADIO_MODE_NCW, RADIO_MODE_NFM), 0);
  EXPECT_EQ(Sent(), std::pair(Hex("88 00 00 00 27"), Hex("FE FE 60 E0 06 03 02 FD")));

  ASSERT_EQ(Message(RADIO_CLOSE), 0);
  EXPECT_EQ(Sent(), std::pair(Hex("00 00 00 00 8E 00 00 00 00 80"), Bytes{}));
  EXPECT_EQ(serial_.line_errors(0) + serial_.line_errors(1), 0);
  EXPECT_EQ(board_.stray_accesses(), 0);
}

TEST_F(ExampleDefinitionsTest, KenwoodServesBothDirectionsOn1200) {
  ASSERT_EQ(Message(RADIO_OPEN, 0, 0, BAND_TX_1200 | BAND_RX_1200), 0);
  EXPECT_EQ(d_.radio.tx_selection.radio, 2);
  EXPECT_EQ(d_.radio.rx_selection.radio, 2);
  EXPECT_EQ(Sent(), std::pair(TextBytes("AI0;FR0;FT1;"), Bytes{}));

  ASSERT_EQ(Message(RADIO_SET_FREQUENCY, 1296100000, 1296200000), 0);
  EXPECT_EQ(Sent(), std::pair(TextBytes("FB01296200000;FA01296100000;"), Bytes{}));

  ASSERT_EQ(Message(RADIO_SET_MODE, RADIO_MODE_LSB, RADIO_MODE_CW), 0);
  EXPECT_EQ(Sent(), std::pair(TextBytes("MD3;MD1;"), Bytes{}));

  ASSERT_EQ(Message(RADIO_CLOSE), 0);
  EXPECT_EQ(Sent(), std::pair(TextBytes("FT0;"), Bytes{}));
}

TEST_F(ExampleDefinitionsTest, EveryByteCarriesItsPortsLineSettings) {
  ASSERT_EQ(Message(RADIO_OPEN), 0);
  ASSERT_EQ(Message(RADIO_SET_FREQUENCY, 435000000, 145950000), 0);
  ASSERT_FALSE(sink_.entries.empty());
  for (const auto& e : sink_.entries) EXPECT_EQ(e.line, serial_.line(e.controller));
}

TEST_F(ExampleDefinitionsTest, NoRadioFor2400) {
  EXPECT_EQ(Message(RADIO_OPEN, 0, 0, BAND_TX_2400 | BAND_RX_144), 11);
  EXPECT_EQ(Sent(), std::pair(Bytes{}, Bytes{}));
}

// The station on controllers that take a character time per byte, at every
// rate the port setup dialog offers and in several line shapes: the driver's
// waits let every byte of the open and the frequency set reach the radios.
// Without a clock the waits are bounded by their counts of status reads
// alone, which at a microsecond a read is shorter than a character at 1200
// baud and below: there bytes overwrite the ones still on the wire.
TEST(WireTimedStation, EveryOfferedRateCarriesEveryByteOfAFrequencySet) {
  const struct {
    const char *baud, *parity, *data_bits, *stop_code;
    bool overruns_without_clock;
  } cases[] = {
      {"300", "1", "8", "3", true},   {"300", "3", "7", "1", true},
      {"1200", "1", "8", "3", true},  {"1200", "2", "8", "1", true},
      {"2400", "1", "8", "3", false}, {"4800", "1", "8", "3", false},
      {"9600", "1", "8", "1", false}, {"9600", "3", "8", "3", false},
  };
  for (const auto& c : cases) {
    for (const bool with_clock : {true, false}) {
      SCOPED_TRACE(::testing::Message()
                   << c.baud << " baud, parity " << c.parity << ", " << c.data_bits
                   << " bits, stop " << c.stop_code << (with_clock ? "" : ", no clock"));
      testing::TempDir dir;
      std::filesystem::copy_file(
          std::filesystem::path(ZAZO_SOURCE_DIR) / "share/zlmdrv.ini.example",
          dir.File(kSettingsFile));
      IniProfileStore store(dir.path());
      for (const char* section : {"Port A", "Port B"}) {
        store.WriteString(section, "Baud", c.baud, kSettingsFile);
        store.WriteString(section, "Parity", c.parity, kSettingsFile);
        store.WriteString(section, "DataBits", c.data_bits, kSettingsFile);
        store.WriteString(section, "StopCode", c.stop_code, kSettingsFile);
      }
      testing::VirtualClock clock;
      sim::SimulatedSerial serial(&clock);
      sim::MemorySink sink;
      serial.SetSink(0, &sink);
      serial.SetSink(1, &sink);
      sim::SimulatedBoard board(clock, &serial);
      testing::BusCycleTime bus(board, clock);
      // The waits run outside the gate: the tick may run meanwhile.
      struct GateWatch : PortIoWrapper {
        GateWatch(PortIo& target, testing::VirtualClock& c) : PortIoWrapper(target), clock(c) {}
        std::uint8_t ReadPort(std::uint16_t port) override {
          if (port == 0x3E2 || port == 0x3E3) gated += clock.gate_depth() > 0 ? 1 : 0;
          return PortIoWrapper::ReadPort(port);
        }
        testing::VirtualClock& clock;
        int gated = 0;
      } watch(bus, clock);
      Platform p;
      p.ports = &watch;
      p.gate = &clock;
      p.timers = &clock;
      p.profile = &store;
      p.clock = with_clock ? &clock : nullptr;
      Driver d(p);
      LibraryInit(d, 1);
      DriverProc(d, 0, 0, DRV_ENABLE, 0, 0);
      ASSERT_EQ(RadioMessage(d, 0, RADIO_OPEN, 0, 0, BAND_TX_144 | BAND_RX_430, 0), 0);
      ASSERT_EQ(RadioMessage(d, 0, RADIO_SET_FREQUENCY, 435000000, 145950000, 0, 0), 0);
      clock.Elapse(1'000'000);  // the last bytes leave the wire
      serial.DeliverDue();
      DriverProc(d, 0, 0, DRV_DISABLE, 0, 0);
      const int overruns = serial.overruns(0) + serial.overruns(1);
      if (with_clock || !c.overruns_without_clock) {
        EXPECT_EQ(overruns, 0);
        EXPECT_EQ(sink.BytesOf(0), Hex("00 00 00 00 00 00 00 00 00 4E 14 59 50 00 21"));
        EXPECT_EQ(sink.BytesOf(1), Hex("FE FE 60 E0 07 FD FE FE 60 E0 05 00 00 00 35 04 FD"));
      } else {
        EXPECT_GT(overruns, 0);
        EXPECT_LT(sink.entries.size(), 32u);
      }
      EXPECT_EQ(serial.line_errors(0) + serial.line_errors(1), 0);
      EXPECT_EQ(watch.gated, 0);
    }
  }
}

}  // namespace
}  // namespace zazo
