// The INI reader on any bytes: a parsed file serializes back to exactly its
// bytes, the scan over plain text finds what the document finds, and a key
// written into it reads back as written (blanks trimmed), also after another
// round through the text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/ini_document.h"

namespace {

std::string_view TrimBlanks(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

void Check(bool ok) {
  if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  zazo::IniDocument doc(input);
  Check(doc.Serialize() == input);

  // The last bytes name a section, a key and a value: "section\x01key\x01value".
  const std::size_t split = input.rfind('\x02');
  if (split == std::string_view::npos) return 0;
  const std::string_view names = input.substr(split + 1);
  const std::size_t a = names.find('\x01');
  const std::size_t b = a == std::string_view::npos ? a : names.find('\x01', a + 1);
  if (b == std::string_view::npos) return 0;
  const std::string_view section = names.substr(0, a);
  const std::string_view key = names.substr(a + 1, b - a - 1);
  const std::string_view value = names.substr(b + 1);

  Check(zazo::IniDocument::FindIn(input, section, key) == doc.Find(section, key));

  const bool writable = zazo::IniDocument::IsWritable(section, key, value);
  const std::string before = doc.Serialize();
  Check(doc.Set(section, key, value) == writable);
  if (!writable) {
    Check(doc.Serialize() == before);
    return 0;
  }
  Check(doc.Find(section, key) == TrimBlanks(value));
  const zazo::IniDocument again(doc.Serialize());
  Check(again.Find(section, key) == TrimBlanks(value));
  return 0;
}
