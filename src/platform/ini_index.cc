/*
 * Turns an INI text into a sorted table of keys and answers lookups by binary search. Build walks
 * the text twice: the first walk settles which section headers count, the second collects the keys
 * under those headers. Sorting then brings repeated keys together so that only the earliest stays.
 * Find depends on the order that sort leaves, so the two comparisons must change together.
 */
#include "platform/ini_index.h"

#include <algorithm>

#include "platform/ini_document.h"

namespace zazo {

void IniIndex::Build(std::string_view text) {
  entries_.clear();
  // Which section occurrences count: the first of each name. Found by
  // sorting the headers once, so a file of many sections costs n log n.
  headers_.clear();
  std::vector<Header>& headers = headers_;
  IniDocument::Walk(
      text,
      [&](std::string_view name) {
        headers.push_back({name, static_cast<std::uint32_t>(headers.size())});
      },
      [](std::string_view, std::string_view) {});
  // The ordinal breaks ties because std::sort is not stable; each run of equal names must start
  // with its earliest header.
  std::sort(headers.begin(), headers.end(), [](const Header& a, const Header& b) {
    if (int c = IniDocument::CompareNames(a.name, b.name); c != 0) return c < 0;
    return a.ordinal < b.ordinal;
  });
  std::vector<bool>& counts = counts_;
  counts.assign(headers.size(), false);
  for (std::size_t i = 0; i < headers.size(); ++i) {
    // Headers [A], [b], [a] sort to ordinals 0, 2, 1, so counts ends up true, true, false.
    if (i == 0 || IniDocument::CompareNames(headers[i - 1].name, headers[i].name) != 0) {
      counts[headers[i].ordinal] = true;
    }
  }

  std::int64_t section = -1;  // before the first section: keys that no reader sees
  std::uint32_t line = 0;
  std::string_view section_name;
  IniDocument::Walk(
      text,
      [&](std::string_view name) {
        // Steps through the same headers in the same order as the first walk, so it matches their
        // ordinals.
        ++section;
        section_name = name;
      },
      [&](std::string_view name, std::string_view value) {
        if (section >= 0 && counts[static_cast<std::size_t>(section)]) {
          entries_.push_back({section_name, name, value, line});
        }
        // Numbers key lines only, skipped ones too; just their relative order matters.
        ++line;
      });
  std::sort(entries_.begin(), entries_.end(), [](const Entry& a, const Entry& b) {
    if (int c = IniDocument::CompareNames(a.section, b.section); c != 0) return c < 0;
    if (int c = IniDocument::CompareNames(a.key, b.key); c != 0) return c < 0;
    return a.line < b.line;
  });
  // The first line of each name is the one a reader finds.
  entries_.erase(std::unique(entries_.begin(), entries_.end(),
                             [](const Entry& a, const Entry& b) {
                               return IniDocument::NamesEqual(a.section, b.section) &&
                                      IniDocument::NamesEqual(a.key, b.key);
                             }),
                 entries_.end());
}

std::optional<std::string_view> IniIndex::Find(std::string_view section,
                                               std::string_view key) const {
  // The 0 is a placeholder: the comparison ignores it and uses the captured names.
  const auto it = std::lower_bound(entries_.begin(), entries_.end(), 0, [&](const Entry& e, int) {
    if (int c = IniDocument::CompareNames(e.section, section); c != 0) {
      return c < 0;
    }
    return IniDocument::CompareNames(e.key, key) < 0;
  });
  // lower_bound stops at the first entry not below the wanted names, which may be another key.
  if (it == entries_.end() || !IniDocument::NamesEqual(it->section, section) ||
      !IniDocument::NamesEqual(it->key, key)) {
    return std::nullopt;
  }
  return it->value;
}

}  // namespace zazo
