#include "radio/command_macro.h"

#include <cstring>

#include "board/serial_port.h"
#include "driver/driver.h"
#include "settings/settings.h"

namespace zazo {
namespace {

struct Expansion {
  Driver& d;
  RadioDefinition& radio;
  const char* section;
  int includes_left;
};

// The keys being expanded, innermost first, each frame pointing at its
// includer.
struct IncludeFrame {
  const char* key;
  const IncludeFrame* includer;
};

bool IsSeparator(char c) { return c == ' ' || c == ','; }

char AsciiLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool SameKey(const char* a, const char* b) {
  for (; *a != '\0' && *b != '\0'; ++a, ++b) {
    if (AsciiLower(*a) != AsciiLower(*b)) return false;
  }
  return *a == *b;
}

bool BeingExpanded(const IncludeFrame* frame, const char* key) {
  for (; frame != nullptr; frame = frame->includer) {
    if (SameKey(frame->key, key)) return true;
  }
  return false;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return 0;
}

// Reads the word starting at value[i] into `word`. Returns the index after the
// word and its one separator. `fits` is false when the word has more than
// kMacroWordSize - 1 characters; `word` then holds nothing useful.
int ReadWord(const char* value, int length, int i, char (&word)[kMacroWordSize], bool& fits) {
  int n = 0;
  fits = true;
  for (; i < length && !IsSeparator(value[i]); ++i) {
    if (n < kMacroWordSize - 1) {
      word[n++] = value[i];
    } else {
      fits = false;
    }
  }
  word[n] = '\0';
  return i < length ? i + 1 : i;
}

// Reads the escape whose "\" is at value[i]. Returns the index after the
// escape and its one separator.
int ReadEscape(const char* value, int length, int i, std::uint8_t& byte) {
  // The "\" itself shifts in a zero digit, like any non-hexadecimal
  // character, so only the last two characters decide the byte.
  std::uint16_t accumulator = 0;
  for (; i < length && !IsSeparator(value[i]); ++i) {
    accumulator = static_cast<std::uint16_t>((accumulator << 4) + HexDigit(value[i]));
  }
  byte = static_cast<std::uint8_t>(accumulator & 0xFF);
  return i < length ? i + 1 : i;
}

// Expands one value into `target`. Definitions are edited by hand, so a key
// may include itself or keys that include each other many times over: the
// recursion stops at kMaxIncludeDepth (one frame is the value, a word and a
// few locals), an ancestor is never included again, and the includes of one
// top-level key share one budget, so fan-out cannot multiply the work.
void Expand(Expansion& x, const char* key, CommandMacro& target, int depth,
            const IncludeFrame* includer) {
  char value[kMacroValueSize] = {};
  int length = ReadSettingString(x.d, x.section, key, value, kMacroValueSize);
  if (length <= 0) return;
  // A store that reports more than it may have stored is held to the buffer.
  if (length > kMacroValueSize - 1) length = kMacroValueSize - 1;
  length = static_cast<int>(strnlen(value, static_cast<std::size_t>(length)));
  const IncludeFrame frame{key, includer};
  CommandMacro* current = &target;
  int i = 0;
  while (i < length) {
    const char c = value[i];
    if (c == ' ') {
      ++i;
    } else if (c == '!' || c == '@') {
      char word[kMacroWordSize];
      bool fits = false;
      i = ReadWord(value, length, i + 1, word, fits);
      // A cut word would name some other key; a word that does not fit
      // names nothing.
      if (!fits) continue;
      if (c == '!') {
        if (std::strcmp(word, "RX") == 0) {
          current = &x.radio.AfterRX;
          current->count = 0;
        } else if (std::strcmp(word, "TX") == 0) {
          current = &x.radio.AfterTX;
          current->count = 0;
        }
      } else if (word[0] != '\0' && depth < kMaxIncludeDepth && x.includes_left > 0 &&
                 !BeingExpanded(&frame, word)) {
        --x.includes_left;
        Expand(x, word, *current, depth + 1, &frame);
      }
    } else if (c == '\\') {
      std::uint8_t byte = 0;
      i = ReadEscape(value, length, i, byte);
      AppendMacroByte(*current, byte);
    } else {
      AppendMacroByte(*current, static_cast<std::uint8_t>(c));
      ++i;
    }
  }
}

}  // namespace

void AppendMacroByte(CommandMacro& macro, std::uint8_t value) {
  // Dropping rather than stopping keeps the rest of the walk: a later switch
  // to an after buffer still fills that buffer.
  if (macro.count >= kCommandMacroSize) return;
  macro.data[macro.count++] = value;
}

void ParseCommandMacro(Driver& d, int slot, const char* key, CommandMacro& target, bool append) {
  if (!append) target.count = 0;
  if (slot < 0 || slot >= kRadioSlotCount) return;
  RadioDefinition& radio = d.radio.slots[slot];
  // The name is the section to read; take a terminated copy so a name that
  // fills its field cannot run past it.
  char section[kRadioNameSize + 1];
  std::memcpy(section, radio.name, kRadioNameSize);
  section[kRadioNameSize] = '\0';
  if (std::strcmp(section, "None") == 0) return;
  Expansion x{d, radio, section, kMaxIncludesPerKey};
  Expand(x, key, target, 0, nullptr);
}

void SendCommandMacro(Driver& d, std::uint16_t data_port, const CommandMacro& macro) {
  const int count = macro.count < kCommandMacroSize ? macro.count : kCommandMacroSize;
  for (int i = 0; i < count; ++i) SendSerialByte(d, data_port, macro.data[i]);
}

}  // namespace zazo
