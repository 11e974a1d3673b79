#ifndef ZAZO_TESTS_SUPPORT_MEMORY_PROFILE_STORE_H_
#define ZAZO_TESTS_SUPPORT_MEMORY_PROFILE_STORE_H_

#include <map>
#include <string>
#include <string_view>

#include "platform/profile_store.h"

namespace zazo::testing {

// A ProfileStore held in memory, for tests and fuzz targets: section and key
// names match regardless of (ASCII) case, GetString cuts to size - 1 and
// terminates, GetInt reads an optional sign and leading decimal digits. The
// file name is ignored: every file is the same one. Lookups allocate nothing,
// so code under an allocation check may read through it.
class MemoryProfileStore : public ProfileStore {
 public:
  int GetInt(const char* section, const char* key, int default_value, const char* file) override;
  int GetString(const char* section, const char* key, const char* default_text, char* buffer,
                int size, const char* file) override;
  bool WriteString(const char* section, const char* key, const char* value,
                   const char* file) override;

  // Test-facing side.
  void Set(std::string_view section, std::string_view key, std::string_view value);
  // Parses INI text: "[Section]" lines, "key=value" lines (blanks around key
  // and value dropped), ";" comment lines. Lines before any section and lines
  // without "=" are ignored.
  void LoadIniText(std::string_view text);
  // The value of a key, or nullptr when it is missing.
  const std::string* Find(std::string_view section, std::string_view key) const;
  int reads() const { return reads_; }

 private:
  struct CaseLess {
    using is_transparent = void;
    bool operator()(std::string_view a, std::string_view b) const;
  };
  using Section = std::map<std::string, std::string, CaseLess>;
  std::map<std::string, Section, CaseLess> sections_;
  int reads_ = 0;
};

}  // namespace zazo::testing

#endif  // ZAZO_TESTS_SUPPORT_MEMORY_PROFILE_STORE_H_
