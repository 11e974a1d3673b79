#ifndef ZAZO_TESTS_SETUP_SETUP_FIXTURE_H_
#define ZAZO_TESTS_SETUP_SETUP_FIXTURE_H_

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "driver/driver.h"
#include "setup/dialog_procedure.h"
#include "setup/dialog_templates.h"
#include "support/memory_profile_store.h"
#include "support/recording_ports.h"
#include "support/recording_profile.h"
#include "support/scripted_dialogs.h"
#include "support/virtual_clock.h"

namespace zazo::testing {

// One driver instance over the scripted dialogs, virtual time and an
// in-memory settings file whose every call is recorded.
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

  // The writes to the settings file, in order: (section, key, value).
  std::vector<std::vector<std::string>> Writes() const {
    std::vector<std::vector<std::string>> out;
    for (const RecordingProfile::Call& c : profile.calls) {
      if (c.op == 'W') out.push_back({c.section, c.key, c.value});
    }
    return out;
  }
  // Forget every key and every recorded call.
  void ResetProfile() {
    store = MemoryProfileStore();
    profile.calls.clear();
    profile.sizes.clear();
  }

  static constexpr std::uint16_t kOwner = 0x0055;

  RecordingPorts ports;
  VirtualClock clock;
  MemoryProfileStore store;
  RecordingProfile profile{store};
  ScriptedDialogs dialogs;
  Driver d;
};

}  // namespace zazo::testing

#endif  // ZAZO_TESTS_SETUP_SETUP_FIXTURE_H_
