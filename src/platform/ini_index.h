#ifndef ZAZO_PLATFORM_INI_INDEX_H_
#define ZAZO_PLATFORM_INI_INDEX_H_

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace zazo {

// Every key of an INI text, sorted, so that a lookup in a large file costs
// a binary search instead of a walk through its lines. Answers exactly as
// IniDocument::FindIn on the same text: names match regardless of ASCII
// case, only a section's first occurrence counts, and within it the key's
// first line.
//
// The index holds views into the text given to Build(), which must stay
// unchanged until the next Build() or Clear(). Build() allocates only to
// grow its buffers past any earlier text's; Find() never does. Not thread-safe; one owner at a
// time.
class IniIndex {
 public:
  void Build(std::string_view text);
  void Clear() { entries_.clear(); }

  std::optional<std::string_view> Find(std::string_view section, std::string_view key) const;

 private:
  struct Entry {
    std::string_view section, key, value;
    std::uint32_t line;  // where the key stands: the first line of a name wins
  };
  struct Header {
    std::string_view name;
    std::uint32_t ordinal;
  };
  std::vector<Entry> entries_;
  // Scratch of Build, kept for its capacity.
  std::vector<Header> headers_;
  std::vector<bool> counts_;
};

}  // namespace zazo

#endif  // ZAZO_PLATFORM_INI_INDEX_H_
