#ifndef ZAZO_TESTS_SETUP_SETUP_FIXTURE_H_
#define ZAZO_TESTS_SETUP_SETUP_FIXTURE_H_

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "driver/driver.h"
#include "platform/profile_store.h"
#include "setup/dialog_procedure.h"
#include "setup/dialog_templates.h"
#include "support/recording_ports.h"
#include "support/scripted_dialogs.h"
#include "support/virtual_clock.h"

namespace zazo::testing {

// A private-profile store in memory, local to the dialog tests: keys match
// regardless of case, integers read as the leading signed decimal number,
// strings are cut to the buffer. Every write is logged in order.
class MemoryProfile final : public ProfileStore {
 public:
  struct Write {
    std::string section, key, value;
    bool operator==(const Write&) const = default;
  };

  void Set(const std::string& section, const std::string& key, const std::string& value) {
    values_[Key(section, key)] = value;
  }
  const std::string* Find(const std::string& section, const std::string& key) const {
    auto it = values_.find(Key(section, key));
    return it == values_.end() ? nullptr : &it->second;
  }
  const std::vector<Write>& writes() const { return writes_; }

  int GetInt(const char* section, const char* key, int default_value, const char*) override {
    const std::string* v = Find(section, key);
    if (v == nullptr) return default_value;
    return static_cast<std::int16_t>(std::atoi(v->c_str()));
  }
  int GetString(const char* section, const char* key, const char* default_text, char* buffer,
                int size, const char*) override {
    if (size <= 0) return 0;
    const std::string* v = Find(section, key);
    const std::string text = v != nullptr ? *v : std::string(default_text);
    const std::size_t n = std::min(text.size(), static_cast<std::size_t>(size - 1));
    std::memcpy(buffer, text.data(), n);
    buffer[n] = '\0';
    return static_cast<int>(n);
  }
  bool WriteString(const char* section, const char* key, const char* value, const char*) override {
    writes_.push_back({section, key, value});
    Set(section, key, value);
    return true;
  }

 private:
  static std::pair<std::string, std::string> Key(std::string section, std::string key) {
    auto lower = [](std::string s) {
      for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      return s;
    };
    return {lower(std::move(section)), lower(std::move(key))};
  }
  std::map<std::pair<std::string, std::string>, std::string> values_;
  std::vector<Write> writes_;
};

// One driver instance over the scripted dialogs, virtual time and an
// in-memory settings file.
class SetupTest : public ::testing::Test {
 protected:
  SetupTest() : d(MakePlatform()) {}

  Platform MakePlatform() {
    Platform p;
    p.ports = &ports;
    p.gate = &clock;
    p.timers = &clock;
    p.profile = &profile;
    p.dialogs = &dialogs;
    return p;
  }

  // Runs one of the dialogs that the setup dialog opens, directly, as its
  // owner would (the custom controls are loaded while the setup dialog runs).
  std::int16_t RunDirect(std::uint16_t template_id, DriverDialogProc proc,
                         std::vector<DialogAction> actions) {
    const std::uint16_t library = dialogs.LoadLibrary("bwcc.dll");
    dialogs.Script(template_id, std::move(actions));
    const std::int16_t result = RunDriverDialog(d, template_id, kOwner, proc);
    dialogs.FreeLibrary(library);
    return result;
  }

  void TearDown() override {
    EXPECT_THAT(dialogs.errors(), ::testing::IsEmpty());
    EXPECT_EQ(dialogs.live_resources(), 0);
    EXPECT_EQ(clock.gate_depth(), 0);
  }

  static constexpr std::uint16_t kOwner = 0x0055;

  RecordingPorts ports;
  VirtualClock clock;
  MemoryProfile profile;
  ScriptedDialogs dialogs;
  Driver d;
};

}  // namespace zazo::testing

#endif  // ZAZO_TESTS_SETUP_SETUP_FIXTURE_H_
