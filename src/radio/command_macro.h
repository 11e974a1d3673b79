#ifndef ZAZO_RADIO_COMMAND_MACRO_H_
#define ZAZO_RADIO_COMMAND_MACRO_H_

#include <cstdint>

#include "driver/radio_definition.h"

namespace zazo {

struct Driver;

// Room for one macro value as read from the file: 127 characters.
inline constexpr int kMacroValueSize = 128;
// Room for a word after "!" or "@": 33 characters. A longer word is consumed
// whole and has no effect (it neither switches nor includes anything).
inline constexpr int kMacroWordSize = 34;
// Includes nest at most this deep below the key being parsed; an "@" met
// deeper adds nothing.
inline constexpr int kMaxIncludeDepth = 8;
// At most this many includes are expanded for one top-level key, however they
// nest; further ones add nothing. Keeps the work per key bounded.
inline constexpr int kMaxIncludesPerKey = 64;

// Appends one byte. A macro that holds kCommandMacroSize bytes takes no more:
// further bytes are dropped, the walk goes on (a later "!TX"/"!RX" still
// switches).
void AppendMacroByte(CommandMacro& macro, std::uint8_t value);

// Reads `key` from the definition section of radio slot `slot` (0..3) and
// expands it into `target`, emptying `target` first unless `append` is set.
// The language: blanks separate; "\hh" is one byte (the last two hexadecimal
// digits of the escape count; other characters count as 0); "!RX" / "!TX"
// empty the slot's AfterRX / AfterTX and send the rest of this value there;
// "@Key" expands another key of the same section at this point; any other
// character is its own code. A key already being expanded (compared without
// regard to case, as the file's keys are) is not included again, so a cycle
// ends. Nothing happens for a slot named "None" or a slot outside 0..3.
// Allocates nothing; uses at most kMaxIncludeDepth + 1 frames of a few
// hundred bytes of stack.
void ParseCommandMacro(Driver& d, int slot, const char* key, CommandMacro& target, bool append);

// Sends the macro's bytes, first to last, through SendSerialByte.
void SendCommandMacro(Driver& d, std::uint16_t data_port, const CommandMacro& macro);

}  // namespace zazo

#endif  // ZAZO_RADIO_COMMAND_MACRO_H_
