/*
 * Escapes a request byte by byte for the log, and stops once the escaped output, rather than the
 * input, has reached the limit.
 */
#include "host/zazod/net/printable_request.h"

namespace zazo::zazod {

std::string PrintableRequest(std::string_view line) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  for (char c : line) {
    // Tested before each byte, so an escape begun at 59 characters goes in whole: 63, then the
    // dots.
    if (out.size() >= 60) {
      out += "...";
      break;
    }
    const unsigned char u = static_cast<unsigned char>(c);
    if (u >= 0x20 && u < 0x7f) {
      out.push_back(c);
    } else {
      out += "\\x";
      out.push_back(kHex[u >> 4]);
      out.push_back(kHex[u & 15]);
    }
  }
  return out;
}

}  // namespace zazo::zazod
