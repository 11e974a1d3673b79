#ifndef ZAZO_TESTS_SUPPORT_BYTE_STRINGS_H_
#define ZAZO_TESTS_SUPPORT_BYTE_STRINGS_H_

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "driver/radio_definition.h"

namespace zazo::testing {

using Bytes = std::vector<std::uint8_t>;

// "FE FE 00" -> {0xFE, 0xFE, 0x00}. Blank-separated hexadecimal bytes.
inline Bytes Hex(std::string_view text) {
  Bytes out;
  std::string digits(text);
  char* p = digits.data();
  while (*p != '\0') {
    char* end = nullptr;
    const unsigned long v = std::strtoul(p, &end, 16);
    if (end == p) break;
    out.push_back(static_cast<std::uint8_t>(v));
    p = end;
  }
  return out;
}

// The meaningful bytes of a macro.
inline Bytes MacroBytes(const CommandMacro& m) {
  return Bytes(m.data, m.data + (m.count < kCommandMacroSize ? m.count : kCommandMacroSize));
}

// The codes of a text, as bytes.
inline Bytes TextBytes(std::string_view text) { return Bytes(text.begin(), text.end()); }

}  // namespace zazo::testing

#endif  // ZAZO_TESTS_SUPPORT_BYTE_STRINGS_H_
