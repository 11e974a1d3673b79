#ifndef ZAZO_PLATFORM_DIALOG_RULES_H_
#define ZAZO_PLATFORM_DIALOG_RULES_H_

#include <cstdint>
#include <optional>

namespace zazo {

// The few behaviours of the original dialog manager that the procedures rely
// on in detail, written once so that every DialogService implementation (the
// scripted fake, the web presenter) agrees with the other to the character.
// Header-only and allocation-free, so any host can use them.

// GetDlgItemInt's reading of a signed field: optional blanks, an optional
// '-', at least one decimal digit, optional blanks, nothing else; the value
// must fit a signed 16-bit integer. Anything else is not an integer.
inline std::optional<std::int16_t> ParseDialogInt(const char* text) {
  if (text == nullptr) return std::nullopt;
  const char* p = text;
  while (*p == ' ' || *p == '\t') ++p;
  bool negative = false;
  if (*p == '-') {
    negative = true;
    ++p;
  }
  if (*p < '0' || *p > '9') return std::nullopt;
  std::int32_t value = 0;
  while (*p >= '0' && *p <= '9') {
    value = value * 10 + (*p - '0');
    if (value > 32768) return std::nullopt;
    ++p;
  }
  while (*p == ' ' || *p == '\t') ++p;
  if (*p != '\0') return std::nullopt;
  if (negative) value = -value;
  if (value > 32767) return std::nullopt;
  return static_cast<std::int16_t>(value);
}

// Whether `text` begins with `prefix`, ignoring the case of ASCII letters.
inline bool StartsWithNoCase(const char* text, const char* prefix) {
  auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; };
  for (; *prefix != '\0'; ++prefix, ++text) {
    if (*text == '\0' || lower(*text) != lower(*prefix)) return false;
  }
  return true;
}

// kCbSelectString's search: the first entry after `start` whose text begins
// with `prefix` (case ignored), going on from the first entry after the last.
// A `start` of -1 or outside the list searches from the first entry. Returns
// the index found, or -1 when no entry matches. `text_at(i)` gives entry i.
template <typename TextAt>
int FindComboPrefix(int count, int start, const char* prefix, TextAt text_at) {
  if (count <= 0) return -1;
  const int first = (start < 0 || start >= count) ? 0 : start + 1;
  for (int n = 0; n < count; ++n) {
    const int i = (first + n) % count;
    if (StartsWithNoCase(text_at(i), prefix)) return i;
  }
  return -1;
}

// Whether a window class is one of the Borland custom-control classes, which
// exist only while "bwcc.dll" is loaded.
inline bool IsCustomControlClass(const char* window_class) {
  static constexpr const char* kClasses[] = {"bordlg", "borbtn", "borshade", "borradio",
                                             "borcheck"};
  for (const char* c : kClasses) {
    // Equal ignoring case: both begin with the other and end together.
    if (StartsWithNoCase(window_class, c) && StartsWithNoCase(c, window_class)) return true;
  }
  return false;
}

}  // namespace zazo

#endif  // ZAZO_PLATFORM_DIALOG_RULES_H_
