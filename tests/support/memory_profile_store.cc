/*
 * Keeps profile settings in a two-level map, section then key, and answers the ProfileStore calls
 * from it. Tests fill it through Set, one entry at a time, or through LoadIniText, which turns its
 * text into the same Set calls; WriteString ends there too. GetInt and GetString both look up
 * through Find and add to reads_, while a direct Find is not counted.
 */
#include "support/memory_profile_store.h"

#include <algorithm>
#include <cstring>

namespace zazo::testing {
namespace {

char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

std::string_view Trim(std::string_view s) {
  // '\r' counts as blank so that text with CRLF line ends, which LoadIniText splits at '\n',
  // leaves no stray character in values.
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r'; };
  while (!s.empty() && blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && blank(s.back())) s.remove_suffix(1);
  return s;
}

}  // namespace

bool MemoryProfileStore::CaseLess::operator()(std::string_view a, std::string_view b) const {
  return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                      [](char x, char y) { return Lower(x) < Lower(y); });
}

// Map nodes do not move, so the pointer survives later Set calls; setting the same key again
// changes the text behind it.
const std::string* MemoryProfileStore::Find(std::string_view section, std::string_view key) const {
  const auto s = sections_.find(section);
  if (s == sections_.end()) return nullptr;
  const auto k = s->second.find(key);
  return k == s->second.end() ? nullptr : &k->second;
}

int MemoryProfileStore::GetInt(const char* section, const char* key, int default_value,
                               const char*) {
  ++reads_;
  const std::string* value = Find(section, key);
  if (value == nullptr) return default_value;
  std::string_view v = Trim(*value);
  bool negative = false;
  if (!v.empty() && (v.front() == '-' || v.front() == '+')) {
    negative = v.front() == '-';
    v.remove_prefix(1);
  }
  // The default is for missing keys: "12ab" gives 12, while "abc" or an empty value gives 0.
  long result = 0;
  for (char c : v) {
    if (c < '0' || c > '9') break;
    result = (result * 10 + (c - '0')) & 0xFFFFFFFF;
  }
  return static_cast<int>(negative ? -result : result);
}

int MemoryProfileStore::GetString(const char* section, const char* key, const char* default_text,
                                  char* buffer, int size, const char*) {
  ++reads_;
  // With no room even for the terminator the buffer is left untouched, though the read has been
  // counted.
  if (size <= 0) return 0;
  const std::string* value = Find(section, key);
  const char* text = value != nullptr ? value->c_str() : (default_text ? default_text : "");
  const int n = static_cast<int>(
      std::min<std::size_t>(std::strlen(text), static_cast<std::size_t>(size - 1)));
  std::memcpy(buffer, text, static_cast<std::size_t>(n));
  buffer[n] = '\0';
  return n;
}

bool MemoryProfileStore::WriteString(const char* section, const char* key, const char* value,
                                     const char*) {
  Set(section, key, value);
  return true;
}

void MemoryProfileStore::Set(std::string_view section, std::string_view key,
                             std::string_view value) {
  auto s = sections_.find(section);
  // Names keep the spelling of their first Set; a later one in other case updates the same entry.
  if (s == sections_.end()) s = sections_.emplace(std::string(section), Section{}).first;
  auto k = s->second.find(key);
  if (k == s->second.end()) {
    s->second.emplace(std::string(key), std::string(value));
  } else {
    k->second.assign(value);
  }
}

void MemoryProfileStore::LoadIniText(std::string_view text) {
  std::string section;
  bool in_section = false;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    std::string_view line = Trim(text.substr(0, end));
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    if (line.empty() || line.front() == ';') continue;
    if (line.front() == '[') {
      const std::size_t close = line.find(']');
      // A header without "]" is skipped and the previous section stays current.
      if (close == std::string_view::npos) continue;
      section.assign(line.substr(1, close - 1));
      in_section = true;
      continue;
    }
    // The first "=" splits the line, so "a=b=c" sets a to "b=c". A repeated key keeps its last
    // value.
    const std::size_t eq = line.find('=');
    if (!in_section || eq == std::string_view::npos) continue;
    Set(section, Trim(line.substr(0, eq)), Trim(line.substr(eq + 1)));
  }
}

}  // namespace zazo::testing
