#ifndef ZAZO_TESTS_SUPPORT_RECORDING_PROFILE_H_
#define ZAZO_TESTS_SUPPORT_RECORDING_PROFILE_H_

#include <string>
#include <vector>

#include "platform/profile_store.h"

namespace zazo::testing {

// Records every private-profile call, in order, and forwards it to a target
// store (usually the real file store in a temporary directory).
class RecordingProfile : public ProfileStore {
 public:
  struct Call {
    char op;  // 'I' GetInt, 'S' GetString, 'W' WriteString
    std::string section;
    std::string key;
    std::string value;  // the default (I, S) or the written text (W)
    std::string file;
    bool operator==(const Call&) const = default;
  };

  explicit RecordingProfile(ProfileStore& target) : target_(target) {}

  int GetInt(const char* section, const char* key, int default_value, const char* file) override {
    calls.push_back({'I', section, key, std::to_string(default_value), file});
    return target_.GetInt(section, key, default_value, file);
  }
  int GetString(const char* section, const char* key, const char* default_text, char* buffer,
                int size, const char* file) override {
    calls.push_back({'S', section, key, default_text, file});
    sizes.push_back(size);
    return target_.GetString(section, key, default_text, buffer, size, file);
  }
  bool WriteString(const char* section, const char* key, const char* value,
                   const char* file) override {
    calls.push_back({'W', section, key, value, file});
    return target_.WriteString(section, key, value, file);
  }

  // Keys of the calls, in order.
  std::vector<std::string> Keys() const {
    std::vector<std::string> out;
    for (const Call& c : calls) out.push_back(c.key);
    return out;
  }

  std::vector<Call> calls;
  std::vector<int> sizes;  // buffer size of each GetString, in order

 private:
  ProfileStore& target_;
};

}  // namespace zazo::testing

#endif  // ZAZO_TESTS_SUPPORT_RECORDING_PROFILE_H_
