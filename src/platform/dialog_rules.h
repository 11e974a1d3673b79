#ifndef ZAZO_PLATFORM_DIALOG_RULES_H_
#define ZAZO_PLATFORM_DIALOG_RULES_H_

#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "platform/dialog_service.h"
#include "platform/dialog_template.h"

namespace zazo {

// The few behaviours of the original dialog manager that the procedures rely
// on in detail, written once so that every DialogService implementation (the
// scripted fake, the web presenter) agrees with the other to the character.
// Header-only, so any host can use them; only the control messages that add
// an entry allocate.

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

// A text argument the procedure may pass as null: read as "".
inline const char* TextOrEmpty(const char* text) { return text != nullptr ? text : ""; }

// GetDlgItemText's copy of a control's text into the caller's buffer: at
// most size - 1 bytes and a terminator; the count copied. A null buffer or
// a size of 0 or less gets nothing and 0.
inline int CopyControlText(const std::string& text, char* buffer, int size) {
  if (buffer == nullptr || size <= 0) return 0;
  const std::size_t n = text.size() < static_cast<std::size_t>(size - 1)
                            ? text.size()
                            : static_cast<std::size_t>(size - 1);
  std::memcpy(buffer, text.data(), n);
  buffer[n] = '\0';
  return static_cast<int>(n);
}

// The control messages SendDlgItemMessage answers (dialog_service.h has
// their contract), one row each: which controls take it and what it needs
// of its arguments. A message that fails a row's need answers kCbErr.
struct ControlMessageRule {
  std::uint16_t message;
  bool list_only;     // a drop-down list's message; other controls answer kCbErr
  bool needs_entry;   // wParam must name an entry of the list
  bool needs_buffer;  // lParam is where the text goes: null answers kCbErr
  bool sets_mark;     // sets a check box's or radio button's mark
  bool changes;       // the control may look different after it
};
inline constexpr ControlMessageRule kControlMessageRules[] = {
    {kCbAddString, true, false, false, false, true},  // lParam: the text (null: "")
    {kCbGetCount, true, false, false, false, false},
    {kCbSelectString, true, false, false, false, true},  // lParam: the prefix (null: "")
    {kCbSetCurSel, true, false, false, false, true},     // outside the list: clears, kCbErr
    {kCbGetCurSel, true, false, false, false, false},
    {kCbGetLbTextLen, true, true, false, false, false},
    {kCbGetLbText, true, true, true, false, false},
    {kBmSetCheck, false, false, false, true, true},
    {kBmGetCheck, false, false, false, false, false},
};

// The row of `message`, or null for a message no dialog service models.
inline const ControlMessageRule* FindControlMessageRule(std::uint16_t message) {
  for (const ControlMessageRule& r : kControlMessageRules) {
    if (r.message == message) return &r;
  }
  return nullptr;
}

// The part of a control that its messages read and change, as a dialog
// service keeps it.
struct ControlMessageTarget {
  ControlKind kind;
  std::vector<std::string>& entries;  // drop-down lists
  int& selection;                     // drop-down lists: index or -1
  int& check;                         // buttons: the mark
};

// What SendDlgItemMessage answers, and what a service that checks its
// callers (the scripted fake) may report: a message of no row, a list's
// message to another control, a mark set on a control without one (which
// still keeps it, as the original does).
struct ControlMessageResult {
  std::intptr_t value = 0;
  bool changed = false;  // the control may look different now
  enum class Misuse { kNone, kUnmodelled, kNotAList, kNotMarkable } misuse = Misuse::kNone;
};

inline bool IsMarkable(ControlKind kind) {
  return kind == ControlKind::kCheckBox || kind == ControlKind::kRadioButton;
}

// Runs one control message on `c` by the table above; every dialog service
// answers through here, so none answers differently.
inline ControlMessageResult SendControlMessage(const ControlMessageTarget& c, std::uint16_t message,
                                               std::uint16_t wparam, std::intptr_t lparam) {
  using Misuse = ControlMessageResult::Misuse;
  ControlMessageResult r;
  const ControlMessageRule* rule = FindControlMessageRule(message);
  if (rule == nullptr) {
    r.misuse = Misuse::kUnmodelled;
    return r;
  }
  const int count = static_cast<int>(c.entries.size());
  const int index = static_cast<std::int16_t>(wparam);
  const bool in_list = index >= 0 && index < count;
  if (rule->list_only && c.kind != ControlKind::kDropDownList) {
    r.value = kCbErr;
    r.misuse = Misuse::kNotAList;
    return r;
  }
  if (rule->sets_mark && !IsMarkable(c.kind)) r.misuse = Misuse::kNotMarkable;
  char* buffer = reinterpret_cast<char*>(lparam);
  if ((rule->needs_entry && !in_list) || (rule->needs_buffer && buffer == nullptr)) {
    r.value = kCbErr;
    return r;
  }
  const char* text = TextOrEmpty(reinterpret_cast<const char*>(lparam));
  switch (message) {
    case kCbAddString:
      c.entries.emplace_back(text);
      r.value = count;
      break;
    case kCbGetCount:
      r.value = count;
      break;
    case kCbSelectString: {
      const int found = FindComboPrefix(count, index, text, [&](int i) {
        return c.entries[static_cast<std::size_t>(i)].c_str();
      });
      if (found < 0) {
        r.value = kCbErr;
        return r;
      }
      c.selection = found;
      r.value = found;
      break;
    }
    case kCbSetCurSel:
      c.selection = in_list ? index : -1;
      r.value = in_list ? index : kCbErr;
      break;
    case kCbGetCurSel:
      r.value = c.selection >= 0 ? c.selection : kCbErr;
      break;
    case kCbGetLbTextLen:
      r.value = static_cast<std::intptr_t>(c.entries[static_cast<std::size_t>(index)].size());
      break;
    case kCbGetLbText: {
      const std::string& e = c.entries[static_cast<std::size_t>(index)];
      std::memcpy(buffer, e.c_str(), e.size() + 1);
      r.value = static_cast<std::intptr_t>(e.size());
      break;
    }
    case kBmSetCheck:
      c.check = wparam;
      break;
    case kBmGetCheck:
      r.value = c.check;
      break;
    default:
      break;
  }
  r.changed = rule->changes;
  return r;
}

}  // namespace zazo

#endif  // ZAZO_PLATFORM_DIALOG_RULES_H_
