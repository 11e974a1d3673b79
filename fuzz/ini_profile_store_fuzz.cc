// The profile store reading a zlmdrv.ini of any bytes, as the driver reads
// it: GetString gives exactly the text the INI reader finds (or the
// default), cut to the buffer and terminated, never writing past it; GetInt
// gives the low 16 bits, signed, of the decimal number the value starts
// with (worked out here another way), the default for a missing or empty
// value; and the driver's loaders take any such file.
//
// Input: the file's text; after its last 0x02, "section\x01key\x01" and one
// byte of buffer size name the key to read.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "driver/driver.h"
#include "fuzz_check.h"
#include "platform/ini_document.h"
#include "platform/ini_profile_store.h"
#include "settings/settings.h"
#include "support/temp_dir.h"

namespace {

constexpr int kDefaultInt = -12345;
constexpr const char* kDefaultText = "default";

// Blanks, a sign, decimal digits: the number modulo 2^16 as a signed value.
int ReferenceInt(std::string_view value) {
  std::size_t i = value.find_first_not_of(" \t");
  if (i == std::string_view::npos) return 0;
  long long sign = 1;
  if (value[i] == '+' || value[i] == '-') sign = value[i++] == '-' ? -1 : 1;
  long long n = 0;
  for (; i < value.size() && value[i] >= '0' && value[i] <= '9'; ++i) {
    n = (n * 10 + (value[i] - '0')) % 65536;
  }
  n = ((sign * n) % 65536 + 65536) % 65536;
  return static_cast<int>(n >= 32768 ? n - 65536 : n);
}

std::string WithoutNuls(std::string_view s) {
  std::string out(s);
  out.erase(std::remove(out.begin(), out.end(), '\0'), out.end());
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const zazo::testing::TempDir dir;  // removed when the fuzzer exits
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  std::ofstream(dir.File(zazo::kSettingsFile), std::ios::binary | std::ios::trunc)
      .write(input.data(), static_cast<std::streamsize>(input.size()));
  zazo::IniProfileStore store(dir.path());

  std::string section = zazo::kMainSection;
  std::string key = "PortBase";
  int buffer_size = 20;
  const std::size_t split = input.rfind('\x02');
  if (split != std::string_view::npos) {
    const std::string_view names = input.substr(split + 1);
    const std::size_t a = names.find('\x01');
    const std::size_t b = a == std::string_view::npos ? a : names.find('\x01', a + 1);
    if (b != std::string_view::npos) {
      section = WithoutNuls(names.substr(0, a));
      key = WithoutNuls(names.substr(a + 1, b - a - 1));
      if (b + 1 < names.size()) buffer_size = static_cast<unsigned char>(names[b + 1]) % 64;
    }
  }

  const zazo::IniDocument doc(input);
  const std::optional<std::string_view> found = doc.Find(section, key);
  // C strings end at the first NUL, as the driver's do.
  std::optional<std::string_view> value = found;
  if (value) value = value->substr(0, value->find('\0'));

  // Exactly buffer_size bytes on the heap, so a write past the end is caught.
  std::vector<char> buffer(static_cast<std::size_t>(buffer_size));
  const int n =
      store.GetString(section.c_str(), key.c_str(), kDefaultText,
                      buffer.empty() ? nullptr : buffer.data(), buffer_size, zazo::kSettingsFile);
  if (buffer_size == 0) {
    ZAZO_FUZZ_CHECK(n == 0);
  } else {
    const std::string_view expected = value ? *value : std::string_view(kDefaultText);
    const std::size_t want = std::min(expected.size(), static_cast<std::size_t>(buffer_size - 1));
    ZAZO_FUZZ_CHECK(n == static_cast<int>(want));
    ZAZO_FUZZ_CHECK(std::memcmp(buffer.data(), expected.data(), want) == 0);
    ZAZO_FUZZ_CHECK(buffer[want] == '\0');
  }

  const int got = store.GetInt(section.c_str(), key.c_str(), kDefaultInt, zazo::kSettingsFile);
  ZAZO_FUZZ_CHECK(got == (!value || value->empty() ? kDefaultInt : ReferenceInt(*value)));

  // The driver's loaders on the same file.
  zazo::Platform platform;
  platform.profile = &store;
  zazo::Driver d(platform);
  zazo::LoadCalibration(d);
  zazo::SerialSettings serial;
  zazo::LoadSerialSettings(d, 'A', serial);
  zazo::LoadSerialSettings(d, 'B', serial);
  zazo::LoadRadioSlots(d);
  for (const auto& slot : d.radio.slots) {
    ZAZO_FUZZ_CHECK(std::memchr(slot.name, '\0', sizeof slot.name) != nullptr);
  }
  return 0;
}
