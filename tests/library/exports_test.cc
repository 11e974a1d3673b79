// The export table of the built libzazo.so: exactly the seven entry points
// are visible, and each is safe to call before LIBRARYINIT.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <stdio.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "settings/settings.h"
#include "support/memory_profile_store.h"
#include "support/recording_ports.h"
#include "support/virtual_clock.h"
#include "zazo/zazo.h"

namespace zazo {
namespace {

std::vector<std::string> DefinedDynamicSymbols(const std::string& library) {
  std::vector<std::string> names;
  const std::string command = "nm -D --defined-only '" + library + "'";
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return names;
  char line[512];
  while (std::fgets(line, sizeof line, pipe) != nullptr) {
    std::istringstream fields(line);
    std::string address, type, name;
    if (fields >> address >> type >> name) names.push_back(name);
  }
  EXPECT_EQ(::pclose(pipe), 0) << command;
  std::sort(names.begin(), names.end());
  return names;
}

TEST(Exports, NmShowsExactlyTheSevenEntryPoints) {
  EXPECT_EQ(DefinedDynamicSymbols(ZAZO_LIBRARY_PATH),
            (std::vector<std::string>{"CONFIGDLGPROC", "DRIVERPROC", "LIBRARYINIT", "RADIOMESSAGE",
                                      "ROTORMESSAGE", "WEP", "ZLMTICK"}));
}

// Calls straight into a freshly loaded library, without the loader.
class ExportsBeforeInitTest : public ::testing::Test {
 protected:
  void SetUp() override {
    handle_ = ::dlopen(ZAZO_LIBRARY_PATH, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(handle_, nullptr) << ::dlerror();
  }
  void TearDown() override { ::dlclose(handle_); }
  template <typename Fn>
  Fn* Get(const char* name) {
    void* symbol = ::dlsym(handle_, name);
    EXPECT_NE(symbol, nullptr) << name;
    return reinterpret_cast<Fn*>(symbol);
  }
  void* handle_ = nullptr;
};

TEST_F(ExportsBeforeInitTest, EveryEntryPointAnswersNeutrallyBeforeInit) {
  EXPECT_EQ(Get<decltype(DRIVERPROC)>("DRIVERPROC")(0, 1, DRV_LOAD, 0, 0), 0);
  EXPECT_EQ(Get<decltype(DRIVERPROC)>("DRIVERPROC")(0, 1, 11, 0, 0), 0);
  EXPECT_EQ(Get<decltype(ROTORMESSAGE)>("ROTORMESSAGE")(0, ROTOR_QUERY, 0, 0),
            ZAZO_RESULT_BAD_DEVICE);
  EXPECT_EQ(Get<decltype(RADIOMESSAGE)>("RADIOMESSAGE")(0, RADIO_QUERY, 0, 0, 0, 0),
            ZAZO_RESULT_BAD_DEVICE);
  EXPECT_EQ(Get<decltype(CONFIGDLGPROC)>("CONFIGDLGPROC")(1, 0x110, 0, 0), 0);
  Get<decltype(ZLMTICK)>("ZLMTICK")(1, 0, 0, 0, 0);
  EXPECT_EQ(Get<decltype(WEP)>("WEP")(0), 1);
}

TEST_F(ExportsBeforeInitTest, InitWithoutTheNeededServicesFailsAndBuildsNothing) {
  auto init = Get<decltype(LIBRARYINIT)>("LIBRARYINIT");
  EXPECT_EQ(init(1, nullptr), 0);
  ZazoPlatform empty;
  EXPECT_EQ(init(1, &empty), 0);
  EXPECT_EQ(Get<decltype(DRIVERPROC)>("DRIVERPROC")(0, 1, DRV_LOAD, 0, 0), 0);
}

// A host that reloads the driver (WEP, then LIBRARYINIT again) without the
// library leaving memory gets an instance built from the settings as they
// are then: the latch is written at the new Port on the next enable.
TEST_F(ExportsBeforeInitTest, InitAfterWepBuildsAFreshInstanceFromTheSettings) {
  testing::RecordingPorts ports;
  testing::VirtualClock clock;
  testing::MemoryProfileStore profile;
  ZazoPlatform services;
  services.ports = &ports;
  services.gate = &clock;
  services.timers = &clock;
  services.profile = &profile;
  auto init = Get<decltype(LIBRARYINIT)>("LIBRARYINIT");
  auto proc = Get<decltype(DRIVERPROC)>("DRIVERPROC");
  auto wep = Get<decltype(WEP)>("WEP");
  for (const char* port : {"300", "310"}) {
    SCOPED_TRACE(port);
    profile.WriteString(kMainSection, "Port", port, kSettingsFile);
    ports.log.clear();
    ASSERT_EQ(init(1, &services), 1);
    EXPECT_EQ(proc(0, 1, DRV_ENABLE, 0, 0), 1);
    EXPECT_EQ(proc(0, 1, DRV_DISABLE, 0, 0), 1);
    EXPECT_EQ(wep(0), 1);
    const std::uint16_t base = static_cast<std::uint16_t>(std::stoi(port, nullptr, 16));
    EXPECT_FALSE(ports.WritesTo(base).empty());
    const std::uint16_t other = base == 0x300 ? 0x310 : 0x300;
    EXPECT_TRUE(ports.WritesTo(other).empty());
  }
  // After WEP nothing is left to answer.
  EXPECT_EQ(proc(0, 1, DRV_LOAD, 0, 0), 0);
}

}  // namespace
}  // namespace zazo
