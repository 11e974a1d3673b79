#include "host/zazod/daemon/demo_profile.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>

#include "platform/atomic_file.h"

namespace zazo::zazod {
namespace {

// A number as the file store reads one: blanks, a sign, digits; the low 16
// bits, signed.
int ReadNumber(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
  std::uint16_t value = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    value = static_cast<std::uint16_t>(value * 10u + static_cast<unsigned>(text[i] - '0'));
  }
  if (negative) value = static_cast<std::uint16_t>(0u - value);
  return static_cast<std::int16_t>(value);
}

}  // namespace

DemoProfileStore::DemoProfileStore(IniProfileStore& store, std::string_view demo_text, Logger& log)
    : store_(store), demo_text_(demo_text), demo_(demo_text), log_(log) {}

bool DemoProfileStore::ServesDemo(const char* file) {
  if (!active_ || file == nullptr || !IniDocument::NamesEqual(file, kSettingsFile)) return false;
  struct stat st {};
  const std::string path = store_.PathOf(kSettingsFile);
  if (::lstat(path.c_str(), &st) == 0) {
    // Saved by another program, or copied in by hand: from now on the file
    // is what counts.
    active_ = false;
    log_.Line(Severity::kNotice,
              "settings: " + path + " is there now; the demo profile is no longer used");
    return false;
  }
  return true;
}

int DemoProfileStore::GetInt(const char* section, const char* key, int default_value,
                             const char* file) {
  if (!ServesDemo(file)) return store_.GetInt(section, key, default_value, file);
  std::optional<std::string_view> value = demo_.Find(section, key);
  if (!value || value->empty()) return default_value;
  return ReadNumber(*value);
}

int DemoProfileStore::GetString(const char* section, const char* key, const char* default_text,
                                char* buffer, int size, const char* file) {
  if (!ServesDemo(file)) return store_.GetString(section, key, default_text, buffer, size, file);
  if (buffer == nullptr || size <= 0) return 0;
  std::string_view text = default_text != nullptr ? default_text : "";
  if (std::optional<std::string_view> value = demo_.Find(section, key)) text = *value;
  const std::size_t n = std::min(text.size(), static_cast<std::size_t>(size - 1));
  std::memcpy(buffer, text.data(), n);
  buffer[n] = '\0';
  return static_cast<int>(n);
}

bool DemoProfileStore::WriteString(const char* section, const char* key, const char* value,
                                   const char* file) {
  if (ServesDemo(file)) {
    // The first save: the file starts as the demo profile (comments and all),
    // and takes this write and every later one as any settings file does.
    const std::string path = store_.PathOf(kSettingsFile);
    std::error_code ignored;
    std::filesystem::create_directories(store_.directory(), ignored);
    Status s = WriteFileAtomically(path, demo_text_);
    if (!s.ok()) {
      // Nothing on disk yet: keep serving the demo, with this value in it.
      // The store takes the write too, so that the failure is logged once
      // and the save is reported as failed, as for any settings file.
      if (section != nullptr && key != nullptr && value != nullptr) demo_.Set(section, key, value);
      store_.WriteString(section, key, value, file);
      return false;
    }
    active_ = false;
    log_.Line(Severity::kNotice,
              "settings: created " + path + " from the demo profile, with what was saved");
  }
  return store_.WriteString(section, key, value, file);
}

}  // namespace zazo::zazod
