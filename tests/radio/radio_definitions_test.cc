/*
 * Checks how LoadRadioDefinitions turns the settings section named after a radio slot into that
 * slot's macros and frequency format. The tests fill an in-memory store, load, and inspect the
 * slots; several load twice, because the keyed macros are rebuilt while the format and the AfterTX
 * and AfterRX buffers can carry over from an earlier load.
 */
#include "radio/radio_definitions.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "driver/driver.h"
#include "radio/command_macro.h"
#include "support/byte_strings.h"
#include "support/memory_profile_store.h"

namespace zazo {
namespace {

using testing::Hex;
using testing::MacroBytes;

class RadioDefinitionsTest : public ::testing::Test {
 protected:
  RadioDefinitionsTest() : d_(MakePlatform()) {
    std::strcpy(d_.radio.slots[0].name, "Rig A");
    std::strcpy(d_.radio.slots[1].name, "Rig B");
  }

  Platform MakePlatform() {
    Platform p;
    p.profile = &store_;
    return p;
  }

  testing::MemoryProfileStore store_;
  Driver d_;
};

TEST_F(RadioDefinitionsTest, EveryKeyedMacroLoadsFromTheKeyOfItsName) {
  // Each key gets its own byte, counting from 10 to 1F over the sixteen macros, so two keys loaded
  // into each other's macro would show. Rig B has no section and must stay empty.
  std::uint8_t code = 0x10;
  for (const KeyedMacro& m : kKeyedMacros) {
    char value[8];
    std::snprintf(value, sizeof value, "\\%02X", code++);
    store_.Set("Rig A", m.key, value);
  }
  LoadRadioDefinitions(d_);
  code = 0x10;
  for (const KeyedMacro& m : kKeyedMacros) {
    EXPECT_EQ(MacroBytes(d_.radio.slots[0].*m.macro), testing::Bytes{code}) << m.key;
    EXPECT_EQ((d_.radio.slots[1].*m.macro).count, 0) << m.key;
    ++code;
  }
  EXPECT_EQ(std::size(kKeyedMacros), 16u);
}

TEST_F(RadioDefinitionsTest, FormatFromExactNames) {
  const struct {
    const char* text;  // nullptr: key missing
    std::uint16_t format;
  } cases[] = {
      {"BCD4", kFreqFormatBcd4},
      {"TEXT11", kFreqFormatText11},
      {"BCD5I", kFreqFormatBcd5i},
      {"bcd4", 7},
      {"", 7},
      {nullptr, 7},
      {"BCD5", 7},
      {"BCD4X", 7},
      {"TEXT11TEXT11TEXT11TEXT11", 7},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text ? c.text : "(missing)");
    testing::MemoryProfileStore store;
    if (c.text) store.Set("Rig A", "Frequency", c.text);
    d_.platform.profile = &store;
    // Seeding 7 tells a skipped assignment from a reset: a missing or inexact name, even one
    // differing only in case, leaves the field untouched.
    d_.radio.slots[0].format = 7;  // what an earlier load left
    LoadRadioDefinitions(d_);
    EXPECT_EQ(d_.radio.slots[0].format, c.format);
  }
}

TEST_F(RadioDefinitionsTest, SlotNamedNoneHasNoMacrosButReadsFrequency) {
  RadioDefinition& r = d_.radio.slots[2];  // "None" from the start
  store_.Set("None", "Frequency", "TEXT11");
  store_.Set("None", "Open", "\\01");
  store_.Set("None", "FreqTX", "!TX \\02");
  // The bytes put in by hand show what the load clears. Open is emptied, but the After buffers
  // keep 0A and 0B, so the !TX tail of FreqTX was not taken either.
  AppendMacroByte(r.Open, 0x09);
  AppendMacroByte(r.AfterTX, 0x0A);
  AppendMacroByte(r.AfterRX, 0x0B);
  LoadRadioDefinitions(d_);
  for (const KeyedMacro& m : kKeyedMacros) EXPECT_EQ((r.*m.macro).count, 0) << m.key;
  EXPECT_EQ(MacroBytes(r.AfterTX), Hex("0A"));
  EXPECT_EQ(MacroBytes(r.AfterRX), Hex("0B"));
  EXPECT_EQ(r.format, kFreqFormatText11);
  EXPECT_EQ(d_.radio.slots[3].format, kFreqFormatText11);
}

TEST_F(RadioDefinitionsTest, AfterBufferKeepsWhatAnEarlierLoadLeft) {
  store_.Set("Rig A", "FreqTX", "\\01 !TX \\02");
  LoadRadioDefinitions(d_);
  EXPECT_EQ(MacroBytes(d_.radio.slots[0].FreqTX), Hex("01"));
  EXPECT_EQ(MacroBytes(d_.radio.slots[0].AfterTX), Hex("02"));
  // With no !TX in the new text nothing writes AfterTX, so the tail 02 from the first load
  // survives although FreqTX itself is rebuilt.
  store_.Set("Rig A", "FreqTX", "\\01");
  LoadRadioDefinitions(d_);
  EXPECT_EQ(MacroBytes(d_.radio.slots[0].FreqTX), Hex("01"));
  EXPECT_EQ(MacroBytes(d_.radio.slots[0].AfterTX), Hex("02"));
}

TEST_F(RadioDefinitionsTest, LastKeyInLoadOrderDecidesAnAfterBuffer) {
  // ModeRXNCW is stored first but loaded after Open and FreqTX, so its 03 wins. The result is 03
  // and not 01 02 03: a later marker replaces the buffer's content. Any of these keys may carry a
  // marker, and Open ends up empty because all its bytes follow one.
  store_.Set("Rig A", "ModeRXNCW", "!TX \\03");
  store_.Set("Rig A", "Open", "!TX \\01");
  store_.Set("Rig A", "FreqTX", "!TX \\02");
  store_.Set("Rig A", "Close", "!RX \\04");
  LoadRadioDefinitions(d_);
  EXPECT_EQ(MacroBytes(d_.radio.slots[0].AfterTX), Hex("03"));
  EXPECT_EQ(MacroBytes(d_.radio.slots[0].AfterRX), Hex("04"));
  EXPECT_EQ(d_.radio.slots[0].Open.count, 0);
}

TEST_F(RadioDefinitionsTest, KeyedMacrosAreRebuiltAtEveryLoad) {
  store_.Set("Rig B", "Open", "\\01 \\02");
  LoadRadioDefinitions(d_);
  EXPECT_EQ(MacroBytes(d_.radio.slots[1].Open), Hex("01 02"));
  store_.Set("Rig B", "Open", "");
  LoadRadioDefinitions(d_);
  EXPECT_EQ(d_.radio.slots[1].Open.count, 0);
  // A renamed slot reads its new section.
  store_.Set("Rig C", "Open", "\\03");
  std::strcpy(d_.radio.slots[1].name, "Rig C");
  LoadRadioDefinitions(d_);
  EXPECT_EQ(MacroBytes(d_.radio.slots[1].Open), Hex("03"));
}

}  // namespace
}  // namespace zazo
