/*
 * Converts text between code page 1252 and UTF-8, one character at a time. Going out, each byte
 * becomes a code point, through kRow80 for 0x80-0x9F, and is then encoded. Coming in, a sequence
 * is decoded and validated before ToAnsi searches the same table in reverse. There is no error
 * result: what cannot be converted turns into '?' and the loop goes on.
 */
#include "host/web/ansi_text.h"

#include <cstdint>

namespace zazo::web {
namespace {

// Code page 1252's 0x80-0x9F row; 0 where the code page defines nothing.
// Every other byte is the Unicode character of the same number.
constexpr char32_t kRow80[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,  // 80
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,       // 88
    0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 90
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178,  // 98
};

// Stops at three bytes, enough for the callers' values, which all lie below 0x10000. For example,
// 0x20AC becomes E2 82 AC.
void AppendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xE0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

// Code points 0x80-0x9F are not passed through: they are absent from the table and end as '?'.
char ToAnsi(char32_t c) {
  if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) return static_cast<char>(c);
  for (int i = 0; i < 32; ++i) {
    if (kRow80[i] != 0 && kRow80[i] == c) return static_cast<char>(0x80 + i);
  }
  return '?';
}

}  // namespace

std::string AnsiToUtf8(std::string_view ansi) {
  std::string out;
  out.reserve(ansi.size() + ansi.size() / 4);
  for (char ch : ansi) {
    // Without the cast a signed char would sign-extend, and 0xE9 would become a huge code point.
    const auto b = static_cast<unsigned char>(ch);
    char32_t c = b;
    if (b >= 0x80 && b < 0xA0) c = kRow80[b - 0x80] != 0 ? kRow80[b - 0x80] : U'?';
    AppendUtf8(out, c);
  }
  return out;
}

std::string Utf8ToAnsi(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  std::size_t i = 0;
  while (i < utf8.size()) {
    const auto b = static_cast<unsigned char>(utf8[i]);
    int extra = 0;
    char32_t c = 0;
    if (b < 0x80) {
      c = b;
    } else if ((b & 0xE0) == 0xC0) {
      extra = 1;
      c = b & 0x1F;
    } else if ((b & 0xF0) == 0xE0) {
      extra = 2;
      c = b & 0x0F;
    } else if ((b & 0xF8) == 0xF0) {
      extra = 3;
      c = b & 0x07;
    } else {
      out.push_back('?');
      ++i;
      continue;
    }
    // The last continuation byte must lie inside the text: E2 82 at the very end needs index 2 of
    // 2 and fails.
    bool ok = i + static_cast<std::size_t>(extra) < utf8.size();
    for (int k = 1; ok && k <= extra; ++k) {
      const auto cb = static_cast<unsigned char>(utf8[i + static_cast<std::size_t>(k)]);
      if ((cb & 0xC0) != 0x80) {
        ok = false;
      } else {
        c = (c << 6) | (cb & 0x3F);
      }
    }
    // Overlong forms and surrogates are broken UTF-8 too.
    static constexpr char32_t kMin[4] = {0, 0x80, 0x800, 0x10000};
    if (ok && (c < kMin[extra] || (c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF)) ok = false;
    if (!ok) {
      out.push_back('?');
      // Skips only the lead byte, so a good character after it survives: C3 41 gives "?A".
      ++i;
      continue;
    }
    out.push_back(ToAnsi(c));
    i += static_cast<std::size_t>(extra) + 1;
  }
  return out;
}

}  // namespace zazo::web
