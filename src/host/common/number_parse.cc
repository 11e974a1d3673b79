#include "host/common/number_parse.h"

#include <charconv>
#include <cmath>

namespace zazo::zazod {
namespace {

// hamlib's daemons read numbers with the C library, which takes one leading
// '+' (rotctl sends "P +10 +20" when asked to); from_chars does not.
std::string_view WithoutPlus(std::string_view token) {
  if (token.size() > 1 && token[0] == '+' && token[1] != '-' && token[1] != '+') {
    token.remove_prefix(1);
  }
  return token;
}

}  // namespace

std::optional<double> ParseNumber(std::string_view token) {
  // Bounded so a 5000-digit argument costs nothing; no client sends more
  // than a handful of digits.
  if (token.empty() || token.size() > 64) return std::nullopt;
  token = WithoutPlus(token);
  double value = 0;
  auto [end, ec] = std::from_chars(token.data(), token.data() + token.size(), value);
  if (ec != std::errc() || end != token.data() + token.size() || !std::isfinite(value)) {
    return std::nullopt;
  }
  return value;
}

std::optional<double> ParseHamlibNumber(std::string_view token) {
  const std::size_t comma = token.find(',');
  if (comma == std::string_view::npos) return ParseNumber(token);
  if (token.size() > 64 || token.find(',', comma + 1) != std::string_view::npos ||
      token.find('.') != std::string_view::npos) {
    return std::nullopt;
  }
  char text[64];
  token.copy(text, token.size());
  text[comma] = '.';
  return ParseNumber(std::string_view(text, token.size()));
}

std::optional<long long> ParseInteger(std::string_view token) {
  if (token.empty() || token.size() > 32) return std::nullopt;
  token = WithoutPlus(token);
  long long value = 0;
  auto [end, ec] = std::from_chars(token.data(), token.data() + token.size(), value);
  if (ec != std::errc() || end != token.data() + token.size()) return std::nullopt;
  return value;
}

}  // namespace zazo::zazod
