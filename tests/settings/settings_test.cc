/*
 * Checks that driver settings survive the trip to ini text and back, and that the text, key order
 * and defaults are exactly the expected ones. The fixture's driver talks to a recorder, which
 * passes its calls on to a store working on a real file in a temporary directory. Tests can
 * therefore look at three things: the calls made, the file's text and the driver's fields. The
 * recorder's call list is shared by reads and writes and keeps growing, so a test that compares
 * the whole list must do so before further calls, or clear it first.
 */
#include "settings/settings.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "driver/driver.h"
#include "library/driver_proc.h"
#include "platform/ini_profile_store.h"
#include "support/recording_profile.h"
#include "support/temp_dir.h"

namespace zazo {
namespace {

using testing::RecordingProfile;
using testing::TempDir;

// The order is part of the check: both the load and the save are compared with this list as a
// sequence. The value and field arrays in the round-trip test use the same order, index by index,
// so a key added or moved here must be moved there too.
const std::vector<std::string> kCalibrationKeys = {
    "AzimDegLf", "AzimDecLf", "AzimDegRt", "AzimDecRt", "AzimDeadBandDec",
    "ElevDegDn", "ElevDecDn", "ElevDegUp", "ElevDecUp", "ElevDeadBandDec",
    "ParkTime",  "ParkAzim",  "ParkElev"};

// A driver whose profile is the real file store in a fresh directory, seen
// through a recorder.
class SettingsTest : public ::testing::Test {
 protected:
  // The platform keeps a plain pointer to the recorder, so the recorder has to outlive the driver;
  // the member order below sees to that.
  SettingsTest() { driver_.platform.profile = &profile_; }

  // Reads the disk directly and not through the recorder, so looking at the file adds nothing to
  // the recorded calls.
  std::string File() const { return dir_.Read(kSettingsFile); }

  // Declaration order matters. The store needs the directory's path and the recorder needs the
  // store, so they are built in that sequence; destruction runs backwards, and the driver goes
  // before the things it points to.
  TempDir dir_;
  IniProfileStore store_{dir_.path()};
  RecordingProfile profile_{store_};
  Driver driver_{Platform{}};
};

// Parsing stops at the first character that is no hex digit and keeps what it has so far: "3G0"
// gives 3, while "0x300" stops at the x and gives 0. A leading space or minus sign also stops it
// at once. Longer numbers keep their low 16 bits, so "12345" becomes 0x2345. The default is for
// empty or null text, not for text that fails to parse.
TEST(ParseHex, Table) {
  struct Case {
    const char* text;
    std::uint16_t value;
  } cases[] = {
      {"3e0", 0x3E0},    {"03E0", 0x3E0},   {"", 0x3E0},
      {"0x300", 0},      {"12345", 0x2345}, {"3:0", 3},
      {"3G0", 3},        {" 3E0", 0},       {"FFFF", 0xFFFF},
      {"fFfF1", 0xFFF1}, {"0", 0},          {"ABCDEF", 0xCDEF},
      {"-1", 0},         {"\xff", 0},       {"0000000000000000000000000000003E0", 0x3E0},
  };
  for (const Case& c : cases) EXPECT_EQ(ParseHex(c.text, 0x3E0), c.value) << '"' << c.text << '"';
  // A default different from the table's shows that null text returns whatever the caller passed.
  EXPECT_EQ(ParseHex(nullptr, 0x1234), 0x1234);
}

TEST_F(SettingsTest, WithoutAFileEverythingTakesItsDefault) {
  // Start from values that are not the defaults, so each load must set them.
  for (auto* s : {&driver_.board.port_a, &driver_.board.port_b}) *s = SerialSettings{1, 2, 3, 4};
  driver_.rotor.calibration.AzimDegLf = -1;
  driver_.rotor.calibration.ParkElev = -1;
  for (RadioDefinition& r : driver_.radio.slots) {
    std::strcpy(r.name, "stale");
    r.port_index = 5;
    r.bands = 0xFFFF;
  }
  LoadCalibration(driver_);
  LoadSerialSettings(driver_, 'A', driver_.board.port_a);
  LoadSerialSettings(driver_, 'B', driver_.board.port_b);
  LoadRadioSlots(driver_);

  // The expected calibration comes from a freshly built struct, which ties the defaults used by
  // the load to the struct's own initial values.
  const Calibration defaults;
  for (const auto* s : {&driver_.board.port_a, &driver_.board.port_b}) {
    EXPECT_EQ(s->Baud, 4800);
    EXPECT_EQ(s->Parity, 1);
    EXPECT_EQ(s->DataBits, 8);
    EXPECT_EQ(s->StopCode, 3);
  }
  EXPECT_EQ(driver_.rotor.calibration.AzimDegLf, defaults.AzimDegLf);
  EXPECT_EQ(driver_.rotor.calibration.ParkElev, defaults.ParkElev);
  for (const RadioDefinition& r : driver_.radio.slots) {
    EXPECT_STREQ(r.name, "None");
    EXPECT_EQ(r.port_index, 0);
    EXPECT_EQ(r.bands, 0);
  }
  EXPECT_EQ(ReadHexSetting(*driver_.platform.profile, kMainSection, "Port", kDefaultPortBase),
            0x3E0);
  EXPECT_FALSE(dir_.Exists(kSettingsFile));  // reading never creates the file
}

// A host that reads the file beside the driver reads what the driver's
// initialisation loads, defaults and odd text forms included.
TEST_F(SettingsTest, TheStoreOnlyReadersSeeWhatTheDriverLoads) {
  // The odd entries cover a number too big for 16 bits, hex text with a bad first digit, an
  // over-long name, empty values and leading spaces. No results are spelled out: the test asks
  // only that both ways of reading agree.
  const char* files[] = {
      "",
      "[ZLM Setup]\nPort=2a0\nAzimSkew=-7\nElevSkew=3\nParkAzim=-90\nParkTime=99\n"
      "ElevDegUp=88\nAzimDecRt=70000\nRadio2Bands=0102\nRadio3Bands=x1\nRadio2=Icom IC-910H\n"
      "Radio2Port=1\nRadio3=A name longer than the twenty-nine a slot holds\n",
      "[ZLM Setup]\nPort=\nParkElev=abc\nRadio1Bands=FFFFF\nRadio4Bands=  202\n",
  };
  for (const char* file : files) {
    SCOPED_TRACE(file);
    dir_.Write(kSettingsFile, file);
    // A new driver for each text, so that a value loaded from the previous file cannot hide a key
    // that was not read.
    Driver d{Platform{}};
    d.platform.profile = &store_;
    LibraryInit(d, 1);
    EXPECT_EQ(ReadPortBase(store_), d.board.port_base);
    Calibration read;
    ReadCalibrationSettings(store_, read);
    const Calibration& loaded = d.rotor.calibration;
    // Fifteen fields, two more than LoadCalibration reads: the skews are not among its keys, so
    // this also covers what LibraryInit loads besides the calibration.
    for (auto field :
         {&Calibration::AzimSkew, &Calibration::ElevSkew, &Calibration::AzimDegLf,
          &Calibration::AzimDecLf, &Calibration::AzimDegRt, &Calibration::AzimDecRt,
          &Calibration::AzimDeadBandDec, &Calibration::ElevDegDn, &Calibration::ElevDecDn,
          &Calibration::ElevDegUp, &Calibration::ElevDecUp, &Calibration::ElevDeadBandDec,
          &Calibration::ParkTime, &Calibration::ParkAzim, &Calibration::ParkElev}) {
      EXPECT_EQ((read.*field).Get(), (loaded.*field).Get());
    }
    for (int i = 0; i < kRadioSlotCount; ++i) {
      const RadioSlotSettings slot = ReadRadioSlotSettings(store_, i);
      EXPECT_STREQ(slot.name, d.radio.slots[i].name) << "slot " << i;
      EXPECT_EQ(slot.port_index, d.radio.slots[i].port_index) << "slot " << i;
      EXPECT_EQ(slot.bands, d.radio.slots[i].bands) << "slot " << i;
    }
  }
}

TEST_F(SettingsTest, CalibrationDefaultsAndOrder) {
  LoadCalibration(driver_);
  EXPECT_EQ(profile_.Keys(), kCalibrationKeys);
  std::vector<std::string> defaults;
  // For a read, the recorder's value is the default that was passed in, which is how the defaults
  // can be checked without a file.
  for (const auto& c : profile_.calls) {
    EXPECT_EQ(c.op, 'I');
    EXPECT_EQ(c.section, "ZLM Setup");
    EXPECT_EQ(c.file, "zlmdrv.ini");
    defaults.push_back(c.value);
  }
  EXPECT_EQ(defaults, (std::vector<std::string>{"180", "0", "180", "255", "3", "0", "0", "180",
                                                "255", "2", "30", "270", "0"}));
}

TEST_F(SettingsTest, SaveCalibrationWritesAllThirteenKeysAndNegativesRoundTrip) {
  // Includes both signs and -32768, the lowest 16-bit value, which would suffer first from a
  // conversion that loses the sign.
  const std::int16_t values[] = {-180, 12, 180, 250, 4, -10, 3, 190, 251, 5, -1, -90, -32768};
  Relaxed<std::int16_t>* fields[] = {
      &driver_.rotor.calibration.AzimDegLf,       &driver_.rotor.calibration.AzimDecLf,
      &driver_.rotor.calibration.AzimDegRt,       &driver_.rotor.calibration.AzimDecRt,
      &driver_.rotor.calibration.AzimDeadBandDec, &driver_.rotor.calibration.ElevDegDn,
      &driver_.rotor.calibration.ElevDecDn,       &driver_.rotor.calibration.ElevDegUp,
      &driver_.rotor.calibration.ElevDecUp,       &driver_.rotor.calibration.ElevDeadBandDec,
      &driver_.rotor.calibration.ParkTime,        &driver_.rotor.calibration.ParkAzim,
      &driver_.rotor.calibration.ParkElev};
  for (int i = 0; i < 13; ++i) *fields[i] = values[i];
  SaveCalibration(driver_);
  // Must come before the load below: the second driver shares this recorder, and its thirteen
  // reads would be added to the list.
  EXPECT_EQ(profile_.Keys(), kCalibrationKeys);
  EXPECT_EQ(profile_.calls[0].value, "-180");
  EXPECT_EQ(profile_.calls[12].value, "-32768");

  // Copies only the platform, so it reaches the same file but starts with its own calibration; the
  // saved values can only arrive through the load.
  Driver fresh{driver_.platform};
  LoadCalibration(fresh);
  Relaxed<std::int16_t>* loaded[] = {
      &fresh.rotor.calibration.AzimDegLf,       &fresh.rotor.calibration.AzimDecLf,
      &fresh.rotor.calibration.AzimDegRt,       &fresh.rotor.calibration.AzimDecRt,
      &fresh.rotor.calibration.AzimDeadBandDec, &fresh.rotor.calibration.ElevDegDn,
      &fresh.rotor.calibration.ElevDecDn,       &fresh.rotor.calibration.ElevDegUp,
      &fresh.rotor.calibration.ElevDecUp,       &fresh.rotor.calibration.ElevDeadBandDec,
      &fresh.rotor.calibration.ParkTime,        &fresh.rotor.calibration.ParkAzim,
      &fresh.rotor.calibration.ParkElev};
  for (int i = 0; i < 13; ++i) EXPECT_EQ(*loaded[i], values[i]) << kCalibrationKeys[i];
  EXPECT_EQ(File().find("AzimSkew"), std::string::npos);  // the skews are not calibration
}

TEST_F(SettingsTest, SerialSettingsByPortLetterWithoutRangeChecks) {
  struct Case {
    char letter;
    const char* section;
  } cases[] = {{'A', "Port A"}, {'B', "Port B"}, {'x', "Port B"}, {'a', "Port B"}};
  // Only a capital 'A' selects the first section; other letters, the small 'a' included, fall
  // through to "Port B". The values 9 and -2 come back unchanged, so neither direction clamps
  // them.
  for (const Case& c : cases) {
    profile_.calls.clear();
    const SerialSettings out{19200, 3, 9, -2};
    SaveSerialSettings(driver_, c.letter, out);
    SerialSettings in;
    LoadSerialSettings(driver_, c.letter, in);
    EXPECT_EQ(in.Baud, 19200);
    EXPECT_EQ(in.Parity, 3);
    EXPECT_EQ(in.DataBits, 9);
    EXPECT_EQ(in.StopCode, -2);
    EXPECT_EQ(profile_.Keys(),
              (std::vector<std::string>{"Baud", "Parity", "DataBits", "StopCode", "Baud", "Parity",
                                        "DataBits", "StopCode"}));
    for (const auto& call : profile_.calls) EXPECT_EQ(call.section, c.section) << c.letter;
  }
  // Three of the four cases wrote to "Port B", yet it appears once: a repeated save replaces the
  // values in place.
  EXPECT_EQ(File(),
            "[Port A]\nBaud=19200\nParity=3\nDataBits=9\nStopCode=-2\n\n"
            "[Port B]\nBaud=19200\nParity=3\nDataBits=9\nStopCode=-2\n");
}

// Hex is written as four capital digits with leading zeros, decimal as a signed 16-bit number:
// 0xABCD is 43981, and 43981 - 65536 gives -21555.
TEST_F(SettingsTest, HexAndDecimalTextForms) {
  struct Case {
    std::uint16_t value;
    const char* hex;
    const char* decimal;
  } cases[] = {{0x3E0, "03E0", "992"},
               {0x0101, "0101", "257"},
               {0, "0000", "0"},
               {0xABCD, "ABCD", "-21555"},
               {0x8000, "8000", "-32768"}};
  for (const Case& c : cases) {
    WriteHexSetting(driver_, kMainSection, "Hex", c.value);
    WriteDecimalSetting(driver_, kMainSection, "Dec", static_cast<std::int16_t>(c.value));
    // Looks at the last two calls, hex then decimal, and so has to run before the reads below add
    // their own. The defaults 0x1111 and 7 match no case, so a read that fell back would show.
    EXPECT_EQ(profile_.calls.end()[-2].value, c.hex);
    EXPECT_EQ(profile_.calls.end()[-1].value, c.decimal);
    EXPECT_EQ(ReadHexSetting(*driver_.platform.profile, kMainSection, "Hex", 0x1111), c.value);
    EXPECT_EQ(ReadDecimalSetting(*driver_.platform.profile, kMainSection, "Dec", 7),
              static_cast<std::int16_t>(c.value));
  }
}

TEST_F(SettingsTest, ReadHexSettingSeesNineteenCharactersAndDefaultsWhenEmpty) {
  dir_.Write(kSettingsFile,
             "[ZLM Setup]\nLong=0000000000000000000F\nNineteen=000000000000000003E\n"
             "Empty=\nBlank= x\n");
  // The 20-byte buffer holds nineteen characters and the terminator, so the final F is cut off and
  // only zeros are parsed. The result is 0 and not the default, because the text was not empty.
  EXPECT_EQ(ReadHexSetting(*driver_.platform.profile, kMainSection, "Long", 0x3E0), 0);
  EXPECT_EQ(ReadHexSetting(*driver_.platform.profile, kMainSection, "Nineteen", 0), 0x3E);
  EXPECT_EQ(ReadHexSetting(*driver_.platform.profile, kMainSection, "Empty", 0x3E0), 0x3E0);
  EXPECT_EQ(ReadHexSetting(*driver_.platform.profile, kMainSection, "Missing", 0x3E0), 0x3E0);
  EXPECT_EQ(ReadHexSetting(*driver_.platform.profile, kMainSection, "Blank", 0x3E0), 0);
  for (int size : profile_.sizes) EXPECT_EQ(size, 20);
}

TEST_F(SettingsTest, ReadSettingStringCutsAndCounts) {
  dir_.Write(kSettingsFile, "[FT-736]\nFrequency=BCD4\nOpen=\\00 \\00\nEmpty=\n");
  char buffer[20];
  // Filled with junk so that the empty string expected next proves a terminator was written even
  // for a missing key.
  std::memset(buffer, 'x', sizeof buffer);
  EXPECT_EQ(ReadSettingString(driver_, "FT-736", "Missing", buffer, sizeof buffer), 0);
  EXPECT_STREQ(buffer, "");
  EXPECT_EQ(ReadSettingString(driver_, "FT-736", "Empty", buffer, sizeof buffer), 0);
  EXPECT_EQ(ReadSettingString(driver_, "FT-736", "Frequency", buffer, sizeof buffer), 4);
  EXPECT_STREQ(buffer, "BCD4");
  // A size of 4 leaves room for three characters and the terminator, and the count returned is
  // that of the cut text. Section and key are found although their case differs from the file's.
  EXPECT_EQ(ReadSettingString(driver_, "ft-736", "open", buffer, 4), 3);
  EXPECT_STREQ(buffer, "\\00");
  EXPECT_EQ(ReadSettingString(driver_, "No Such Radio", "Open", buffer, sizeof buffer), 0);
}

TEST_F(SettingsTest, RadioSlotsLoadInOrderAndCutAFortyCharacterNameTo29) {
  const std::string forty = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmn";
  ASSERT_EQ(forty.size(), 40u);
  dir_.Write(kSettingsFile, "[ZLM Setup]\nRadio1=" + forty +
                                "\nRadio1Port=1\nRadio1Bands=0101\n"
                                "Radio3=IC-821\nRadio3Port=-1\nRadio3Bands=ff03x\n");
  // Slots 2 and 4 have no keys in the file and must come out as "None". The third slot's bands
  // "ff03x" end at the x and give 0xFF03, and its port of -1 is kept as it is.
  LoadRadioSlots(driver_);
  EXPECT_EQ(std::string(driver_.radio.slots[0].name), forty.substr(0, 29));
  EXPECT_EQ(driver_.radio.slots[0].port_index, 1);
  EXPECT_EQ(driver_.radio.slots[0].bands, 0x0101);
  EXPECT_STREQ(driver_.radio.slots[1].name, "None");
  EXPECT_STREQ(driver_.radio.slots[2].name, "IC-821");
  EXPECT_EQ(driver_.radio.slots[2].port_index, -1);
  EXPECT_EQ(driver_.radio.slots[2].bands, 0xFF03);
  EXPECT_STREQ(driver_.radio.slots[3].name, "None");

  std::vector<std::string> expected;
  // Builds the expected sequence slot by slot: name, port, bands.
  for (int n = 1; n <= 4; ++n) {
    const std::string r = "Radio" + std::to_string(n);
    expected.insert(expected.end(), {r, r + "Port", r + "Bands"});
  }
  EXPECT_EQ(profile_.Keys(), expected);
  EXPECT_EQ(profile_.calls[0].value, "None");  // the name's default
  EXPECT_EQ(profile_.sizes[0], 30);            // straight into the 30-byte Name
}

TEST_F(SettingsTest, SavingANoneSlotWritesPortZeroAndBands0000AndZeroesMemory) {
  std::strcpy(driver_.radio.slots[0].name, "FT-736");
  driver_.radio.slots[0].port_index = 1;
  driver_.radio.slots[0].bands = 0x0303;
  for (int i = 1; i < 4; ++i) {
    std::strcpy(driver_.radio.slots[i].name, "None");
    driver_.radio.slots[i].port_index = 1;
    driver_.radio.slots[i].bands = 0x0101;
  }
  // Replaces the name set in the loop, so this slot keeps its port 1 and bands 0x0101 while slots
  // 2 and 3 are cleared, both in the file and in memory.
  std::strcpy(driver_.radio.slots[3].name, "none");  // not the empty-slot name: case counts
  SaveRadioSlots(driver_);
  EXPECT_EQ(File(),
            "[ZLM Setup]\n"
            "Radio1=FT-736\nRadio1Port=1\nRadio1Bands=0303\n"
            "Radio2=None\nRadio2Port=0\nRadio2Bands=0000\n"
            "Radio3=None\nRadio3Port=0\nRadio3Bands=0000\n"
            "Radio4=none\nRadio4Port=1\nRadio4Bands=0101\n");
  EXPECT_EQ(driver_.radio.slots[0].bands, 0x0303);
  for (int i : {1, 2}) {
    EXPECT_EQ(driver_.radio.slots[i].port_index, 0);
    EXPECT_EQ(driver_.radio.slots[i].bands, 0);
  }
  EXPECT_EQ(driver_.radio.slots[3].bands, 0x0101);
}

TEST_F(SettingsTest, SavingKeepsAHandEditedFilesCommentsAndUnknownKeys) {
  const std::string radio_section =
      "; Yaesu, by hand\n"
      "[FT-736]\n"
      "Frequency=BCD4\n"
      "Open=\\00 \\00 \\00 \\00 \\00\n";
  dir_.Write(kSettingsFile,
             "; my station\n"
             "[ZLM Setup]\n"
             "Port=0300\n"
             "Operator=DL1XYZ   ; not the driver's\n"
             "AzimDegLf=-170\n"
             "\n"
             "[Radios]\n"
             "NumberOfRadios=1\n"
             "Type1=FT-736\n" +
                 radio_section);
  // Loading first matters: the save writes all thirteen keys, so without it the hand-set values
  // would be overwritten by whatever the driver held.
  LoadCalibration(driver_);
  EXPECT_EQ(driver_.rotor.calibration.AzimDegLf, -170);
  driver_.rotor.calibration.AzimDegLf = -175;
  SaveCalibration(driver_);
  SaveRadioSlots(driver_);
  const std::string after = File();
  // Searching backwards from position 0 can match only at the start, so this is a prefix test. The
  // changed key stays on its old line, and the keys the file lacked follow the section's last one.
  EXPECT_EQ(after.rfind("; my station\n[ZLM Setup]\nPort=0300\n"
                        "Operator=DL1XYZ   ; not the driver's\nAzimDegLf=-175\nAzimDecLf=0\n",
                        0),
            0u)
      << after;
  EXPECT_NE(after.find("\n\n[Radios]\nNumberOfRadios=1\nType1=FT-736\n" + radio_section),
            std::string::npos)
      << after;
  // New keys go in ahead of the blank line that separates the sections, so the radio keys end
  // directly before it.
  EXPECT_NE(after.find("Radio4Bands=0000\n\n[Radios]"), std::string::npos) << after;
}

}  // namespace
}  // namespace zazo
