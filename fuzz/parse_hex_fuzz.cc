// ParseHex and ReadHexSetting on any text, against a reference worked out
// another way: the value of the last four digits of the leading run of hex
// digits (0 when the text starts with anything else), the default only for
// an empty text; a setting is read through a 20-byte buffer, so only its
// first 19 characters count.
//
// Input: two bytes of default value, then the text (up to its first NUL, as
// the C string the driver sees).

#include <charconv>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_check.h"
#include "settings/settings.h"
#include "support/memory_profile_store.h"

namespace {

std::uint16_t Reference(std::string_view text, std::uint16_t default_value) {
  if (text.empty()) return default_value;
  std::string_view run = text.substr(0, text.find_first_not_of("0123456789abcdefABCDEF"));
  if (run.size() > 4) run = run.substr(run.size() - 4);
  unsigned value = 0;
  if (!run.empty()) {
    const auto [end, ec] = std::from_chars(run.data(), run.data() + run.size(), value, 16);
    ZAZO_FUZZ_CHECK(ec == std::errc() && end == run.data() + run.size());
  }
  return static_cast<std::uint16_t>(value);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  const auto default_value = static_cast<std::uint16_t>(data[0] | data[1] << 8);
  std::string text(reinterpret_cast<const char*>(data + 2), size - 2);
  text.resize(text.find('\0') == std::string::npos ? text.size() : text.find('\0'));

  ZAZO_FUZZ_CHECK(zazo::ParseHex(text.c_str(), default_value) == Reference(text, default_value));

  // The same text as a stored value, read as the driver reads Radio1Bands.
  zazo::testing::MemoryProfileStore store;
  store.Set(zazo::kMainSection, "Radio1Bands", text);
  const std::string* stored = store.Find(zazo::kMainSection, "Radio1Bands");
  ZAZO_FUZZ_CHECK(stored != nullptr);
  const std::string_view first19 = std::string_view(*stored).substr(0, 19);
  ZAZO_FUZZ_CHECK(zazo::ReadHexSetting(store, zazo::kMainSection, "Radio1Bands", default_value) ==
                  Reference(first19, default_value));
  return 0;
}
