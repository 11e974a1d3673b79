// The sample settings file in share/ drives three radios over their own
// control protocols; this checks the bytes each protocol expects.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "board/serial_port.h"
#include "driver/driver.h"
#include "radio/radio_message.h"
#include "settings/settings.h"
#include "sim/byte_sink.h"
#include "sim/simulated_serial.h"
#include "support/byte_strings.h"
#include "support/memory_profile_store.h"
#include "support/serial_board_ports.h"
#include "zazo/zazo.h"

namespace zazo {
namespace {

using testing::Bytes;
using testing::Hex;
using testing::TextBytes;

// A private copy of the example file in a temporary directory.
class ExampleFile {
 public:
  ExampleFile() {
    std::string pattern = (std::filesystem::temp_directory_path() / "zazo-example-XXXXXX").string();
    dir_ = mkdtemp(pattern.data());
    std::filesystem::copy_file(std::filesystem::path(ZAZO_SOURCE_DIR) / "share/zlmdrv.ini.example",
                               dir_ / "zlmdrv.ini");
  }
  ~ExampleFile() { std::filesystem::remove_all(dir_); }
  const std::filesystem::path& dir() const { return dir_; }
  std::string Text() const {
    std::ifstream in(dir_ / "zlmdrv.ini");
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }

 private:
  std::filesystem::path dir_;
};

class ExampleDefinitionsTest : public ::testing::Test {
 protected:
  ExampleDefinitionsTest() : d_(MakePlatform()) {
    store_.LoadIniText(file_.Text());
    serial_.SetSink(0, &sink_);
    serial_.SetSink(1, &sink_);
    LoadStation();
    InitSerialPorts(d_);
  }

  Platform MakePlatform() {
    Platform p;
    p.ports = &ports_;
    p.profile = &store_;
    return p;
  }

  // The slots and line settings, as library start-up reads them.
  void LoadStation() {
    for (int i = 0; i < kRadioSlotCount; ++i) {
      char key[16];
      std::snprintf(key, sizeof key, "Radio%d", i + 1);
      store_.GetString(kMainSection, key, "None", d_.radios[i].Name, kRadioNameSize, kSettingsFile);
      std::snprintf(key, sizeof key, "Radio%dPort", i + 1);
      d_.radios[i].PortIndex =
          static_cast<std::int16_t>(store_.GetInt(kMainSection, key, 0, kSettingsFile));
      std::snprintf(key, sizeof key, "Radio%dBands", i + 1);
      char bands[20];
      store_.GetString(kMainSection, key, "", bands, sizeof bands, kSettingsFile);
      d_.radios[i].Bands = static_cast<std::uint16_t>(std::strtoul(bands, nullptr, 16));
    }
    for (auto [section, s] : {std::pair{"Port A", &d_.port_a}, std::pair{"Port B", &d_.port_b}}) {
      s->Baud = static_cast<std::int16_t>(store_.GetInt(section, "Baud", 4800, kSettingsFile));
      s->Parity = static_cast<std::int16_t>(store_.GetInt(section, "Parity", 1, kSettingsFile));
      s->DataBits = static_cast<std::int16_t>(store_.GetInt(section, "DataBits", 8, kSettingsFile));
      s->StopCode = static_cast<std::int16_t>(store_.GetInt(section, "StopCode", 3, kSettingsFile));
    }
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

  ExampleFile file_;
  testing::MemoryProfileStore store_;
  sim::SimulatedSerial serial_;
  sim::MemorySink sink_;
  testing::SerialBoardPorts ports_{serial_, 0x3E0};
  Driver d_;
};

TEST_F(ExampleDefinitionsTest, StationLoads) {
  EXPECT_STREQ(d_.radios[0].Name, "Yaesu FT-847");
  EXPECT_STREQ(d_.radios[1].Name, "Icom IC-910H");
  EXPECT_STREQ(d_.radios[2].Name, "Kenwood TS-2000");
  EXPECT_STREQ(d_.radios[3].Name, "None");
  EXPECT_EQ(d_.radios[2].Bands, 0x0404);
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
  EXPECT_EQ(d_.radios[0].Format, FREQ_FORMAT_BCD4);
  EXPECT_EQ(d_.radios[1].Format, FREQ_FORMAT_BCD5I);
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
}

TEST_F(ExampleDefinitionsTest, KenwoodServesBothDirectionsOn1200) {
  ASSERT_EQ(Message(RADIO_OPEN, 0, 0, BAND_TX_1200 | BAND_RX_1200), 0);
  EXPECT_EQ(d_.tx_selection.Radio, 2);
  EXPECT_EQ(d_.rx_selection.Radio, 2);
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

}  // namespace
}  // namespace zazo
