#include "radio/command_macro.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "driver/driver.h"
#include "support/allocation_counter.h"
#include "support/byte_strings.h"
#include "support/memory_profile_store.h"
#include "support/recording_ports.h"

namespace zazo {
namespace {

using testing::Bytes;
using testing::Hex;
using testing::MacroBytes;
using testing::TextBytes;

class CommandMacroTest : public ::testing::Test {
 protected:
  CommandMacroTest() : d_(MakePlatform()) { std::strcpy(d_.radio.slots[0].name, "Test Radio"); }

  Platform MakePlatform() {
    Platform p;
    p.ports = &ports_;
    p.profile = &store_;
    return p;
  }

  void Set(const std::string& key, const std::string& value) {
    store_.Set("Test Radio", key, value);
  }

  Bytes Parse(const std::string& value) {
    Set("Key", value);
    CommandMacro m;
    ParseCommandMacro(d_, 0, "Key", m, false);
    return MacroBytes(m);
  }

  testing::RecordingPorts ports_;
  testing::MemoryProfileStore store_;
  Driver d_;
};

TEST_F(CommandMacroTest, Language) {
  const struct {
    const char* value;
    Bytes bytes;
  } cases[] = {
      {"", {}},
      {"\\0D\\0A", Hex("0A")},  // no separator: one escape
      {"\\0D \\0A", Hex("0D 0A")},
      {"\\0D,\\0A", Hex("0D 0A")},
      {"\\1234", Hex("34")},
      {"\\7", Hex("07")},
      {"AB \\", Hex("41 42 00")},  // bare escape at the end
      {"\\ A", Hex("00 41")},
      {"\\G1", Hex("01")},
      {"\\1G", Hex("10")},
      {"\\fe", Hex("FE")},
      {"FA 1;", Hex("46 41 31 3B")},
      {"A,B", Hex("41 2C 42")},
      {"   ", {}},
      {"\t\xE9", Hex("09 E9")},  // tab and characters above 0x7F are ordinary
      {"!FOO \\01", Hex("01")},
      {"!rx \\01", Hex("01")},  // words compare case-sensitively
      {"! \\01", Hex("01")},    // empty word, separator consumed
      {"!,A", Hex("41")},
      {"!", {}},
      {"!RXA \\01", Hex("01")},  // not the word RX
      {"@Missing \\01", Hex("01")},
      {"@ \\01", Hex("01")},  // empty include
      {"@", {}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Parse(c.value), c.bytes) << '"' << c.value << '"';
  }
}

TEST_F(CommandMacroTest, SwitchToAfterBufferTakesTheRestOfTheValue) {
  Set("FreqTX", "\\FE \\FE \\00 \\E0 \\05 !TX \\FD");
  Set("FreqRX", "\\01 !RX \\02 \\03");
  RadioDefinition& r = d_.radio.slots[0];
  ParseCommandMacro(d_, 0, "FreqTX", r.FreqTX, false);
  ParseCommandMacro(d_, 0, "FreqRX", r.FreqRX, false);
  EXPECT_EQ(MacroBytes(r.FreqTX), Hex("FE FE 00 E0 05"));
  EXPECT_EQ(MacroBytes(r.AfterTX), Hex("FD"));
  EXPECT_EQ(MacroBytes(r.FreqRX), Hex("01"));
  EXPECT_EQ(MacroBytes(r.AfterRX), Hex("02 03"));
}

TEST_F(CommandMacroTest, SwitchEmptiesTheAfterBuffer) {
  RadioDefinition& r = d_.radio.slots[0];
  AppendMacroByte(r.AfterRX, 0x55);
  EXPECT_EQ(Parse("\\01 !RX"), Hex("01"));
  EXPECT_EQ(r.AfterRX.count, 0);
  // A second switch in the same value empties it again.
  EXPECT_EQ(Parse("!RX \\01 !RX \\02"), Bytes{});
  EXPECT_EQ(MacroBytes(r.AfterRX), Hex("02"));
}

TEST_F(CommandMacroTest, Includes) {
  Set("Pre", "\\FE \\FE");
  EXPECT_EQ(Parse("@Pre \\01"), Hex("FE FE 01"));
  EXPECT_EQ(Parse("@pre,\\01"), Hex("FE FE 01"));  // key names match regardless of case
  EXPECT_EQ(Parse("@Pre@Pre \\01"), Hex("01"));    // the key "Pre@Pre" is missing
  EXPECT_EQ(Parse("@Pre @Pre"), Hex("FE FE FE FE"));
  Set("Outer", "\\01 @Pre \\02");
  EXPECT_EQ(Parse("@Outer \\03"), Hex("01 FE FE 02 03"));
}

TEST_F(CommandMacroTest, SwitchInsideAnIncludeEndsWithTheInclude) {
  RadioDefinition& r = d_.radio.slots[0];
  Set("Tail", "\\01 !TX \\02");
  EXPECT_EQ(Parse("@Tail \\03"), Hex("01 03"));
  EXPECT_EQ(MacroBytes(r.AfterTX), Hex("02"));
  // An include made after a switch expands into the after buffer.
  Set("Pre", "\\FE");
  EXPECT_EQ(Parse("\\01 !RX @Pre \\02"), Hex("01"));
  EXPECT_EQ(MacroBytes(r.AfterRX), Hex("FE 02"));
}

TEST_F(CommandMacroTest, AppendKeepsTheTarget) {
  Set("Key", "\\02");
  CommandMacro m;
  AppendMacroByte(m, 0x01);
  ParseCommandMacro(d_, 0, "Key", m, true);
  EXPECT_EQ(MacroBytes(m), Hex("01 02"));
  ParseCommandMacro(d_, 0, "Key", m, false);
  EXPECT_EQ(MacroBytes(m), Hex("02"));
}

TEST_F(CommandMacroTest, ValueOf127CharactersGives127Bytes) {
  EXPECT_EQ(Parse(std::string(127, 'x')), Bytes(127, 'x'));
  // The 128th character is beyond what the file reader delivers.
  EXPECT_EQ(Parse(std::string(130, 'y')), Bytes(127, 'y'));
}

TEST_F(CommandMacroTest, ExpansionStopsStoringAt128Bytes) {
  RadioDefinition& r = d_.radio.slots[0];
  Set("Hundred", std::string(100, 'a'));
  AppendMacroByte(r.AfterTX, 0x77);
  Set("FreqTX", "@Hundred @Hundred \\01");
  ParseCommandMacro(d_, 0, "FreqTX", r.FreqTX, false);
  EXPECT_EQ(r.FreqTX.count, 128);
  EXPECT_EQ(MacroBytes(r.FreqTX), Bytes(128, 'a'));
  // The record after FreqTX is untouched.
  EXPECT_EQ(MacroBytes(r.AfterTX), Hex("77"));
  // The walk goes on after the macro is full: a later switch still happens.
  Set("FreqTX", "@Hundred @Hundred !TX \\FD");
  ParseCommandMacro(d_, 0, "FreqTX", r.FreqTX, false);
  EXPECT_EQ(r.FreqTX.count, 128);
  EXPECT_EQ(MacroBytes(r.AfterTX), Hex("FD"));
  // Appending to a full macro adds nothing.
  ParseCommandMacro(d_, 0, "Hundred", r.FreqTX, true);
  EXPECT_EQ(r.FreqTX.count, 128);
}

TEST_F(CommandMacroTest, WordsUpTo33Characters) {
  const std::string name33(33, 'K');
  const std::string name34(34, 'K');
  Set(name33, "\\33");
  Set(name34, "\\34");
  EXPECT_EQ(Parse("@" + name33 + " \\01"), Hex("33 01"));
  // A longer word is consumed whole and has no effect: it includes neither
  // the key it names nor the one its first 33 characters name.
  EXPECT_EQ(Parse("@" + name34 + " \\01"), Hex("01"));
  EXPECT_EQ(Parse("@" + std::string(90, 'Z') + ",\\01"), Hex("01"));
  RadioDefinition& r = d_.radio.slots[0];
  AppendMacroByte(r.AfterRX, 0x55);
  EXPECT_EQ(Parse("!RX" + std::string(31, ' ') + "\\01"), Bytes{});  // plain !RX still works
  EXPECT_EQ(MacroBytes(r.AfterRX), Hex("01"));
  EXPECT_EQ(Parse("!" + name34 + " \\02"), Hex("02"));
  EXPECT_EQ(MacroBytes(r.AfterRX), Hex("01"));
}

TEST_F(CommandMacroTest, IncludeCyclesEnd) {
  EXPECT_EQ(Parse("\\01 @Key \\02"), Hex("01 02"));  // includes itself
  Set("A", "\\0A @B");
  Set("B", "\\0B @a \\0C");  // back to A, in other letter case
  EXPECT_EQ(Parse("@A"), Hex("0A 0B 0C"));
  // A key may appear more than once side by side; only nesting is a cycle.
  Set("P", "\\01");
  Set("Q", "@P @P");
  EXPECT_EQ(Parse("@Q @P"), Hex("01 01 01"));
}

TEST_F(CommandMacroTest, IncludeDepthIsBounded) {
  // K0 includes K1 includes K2 ... each adding its own number first.
  for (int i = 0; i <= 12; ++i) {
    char value[32];
    std::snprintf(value, sizeof value, "\\%02X @K%d", i, i + 1);
    Set("K" + std::to_string(i), value);
  }
  CommandMacro m;
  ParseCommandMacro(d_, 0, "K0", m, false);
  Bytes want;
  for (int i = 0; i <= kMaxIncludeDepth; ++i) want.push_back(static_cast<std::uint8_t>(i));
  EXPECT_EQ(MacroBytes(m), want);
}

TEST_F(CommandMacroTest, IncludeCountPerKeyIsBounded) {
  // 42 includes of B, each of 42 includes of C: without a bound, 1764
  // expansions. The bound stops at kMaxIncludesPerKey, in walk order.
  std::string fan;
  for (int i = 0; i < 42; ++i) fan += "@B ";
  Set("A", fan);
  std::string fan_c;
  for (int i = 0; i < 42; ++i) fan_c += "@C ";
  Set("B", fan_c);
  Set("C", "\\01");
  const int reads_before = store_.reads();
  CommandMacro m;
  ParseCommandMacro(d_, 0, "A", m, false);
  EXPECT_EQ(store_.reads() - reads_before, 1 + kMaxIncludesPerKey);
  // First B: 42 Cs; second B: the remaining 64 - 44 = 20 Cs.
  EXPECT_EQ(MacroBytes(m), Bytes(62, 0x01));
}

TEST_F(CommandMacroTest, SlotNamedNoneOrOutsideReadsNothing) {
  store_.Set("None", "Key", "\\01");
  std::strcpy(d_.radio.slots[1].name, "None");
  for (int slot : {1, -1, 4, 100}) {
    SCOPED_TRACE(slot);
    CommandMacro m;
    AppendMacroByte(m, 0x09);
    const int reads_before = store_.reads();
    ParseCommandMacro(d_, slot, "Key", m, false);
    EXPECT_EQ(m.count, 0);
    EXPECT_EQ(store_.reads(), reads_before);
  }
}

TEST_F(CommandMacroTest, NameFillingItsFieldIsReadWithoutOverrun) {
  std::memset(d_.radio.slots[0].name, 'N', kRadioNameSize);  // no terminator
  store_.Set(std::string(kRadioNameSize, 'N'), "Key", "\\42");
  CommandMacro m;
  ParseCommandMacro(d_, 0, "Key", m, false);
  EXPECT_EQ(MacroBytes(m), Hex("42"));
}

TEST_F(CommandMacroTest, ParsingAllocatesNothing) {
  // The in-memory store's lookups allocate nothing either, so any allocation
  // seen here would be the parser's.
  Set("Pre", "\\FE \\FE @Pre");
  Set("Key", "@Pre \\05 !TX \\FD @Missing");
  RadioDefinition& r = d_.radio.slots[0];
  const testing::AllocationCounter counter;
  ParseCommandMacro(d_, 0, "Key", r.FreqTX, false);
  EXPECT_EQ(counter.count(), 0u);
  EXPECT_EQ(MacroBytes(r.FreqTX), Hex("FE FE 05"));
  EXPECT_EQ(MacroBytes(r.AfterTX), Hex("FD"));
}

TEST_F(CommandMacroTest, SendCommandMacroSendsEachByteInOrder) {
  ports_.read_handler = [](std::uint16_t) -> std::uint8_t { return 0x01; };
  CommandMacro m;
  for (std::uint8_t b : Hex("FE 00 FD")) AppendMacroByte(m, b);
  SendCommandMacro(d_, 0x3E3, m);
  EXPECT_EQ(ports_.WritesTo(0x3E3), Hex("FE 00 FD"));
  EXPECT_EQ(ports_.WritesTo(0x3E1), Hex("02 00 02 00 02 00"));
}

TEST_F(CommandMacroTest, EmptyMacroTouchesNoPort) {
  SendCommandMacro(d_, 0x3E2, CommandMacro{});
  EXPECT_TRUE(ports_.log.empty());
}

}  // namespace
}  // namespace zazo
