/*
 * Runs the driver loader against three kinds of library: files that cannot be loaded, a fixture
 * that logs its calls, and the real driver on fake services. DriverLibrary::Load is tested for its
 * error texts, and InstalledDriver for the whole path from Open through messages and Reload to
 * Close. The fixture's log is compared as exact text, so a step that is missing, added or out of
 * order fails a test. Its state sits in the library itself, so a test resets it before the calls
 * it wants to see.
 */
#include "host/loader/driver_library.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "host/common/logger.h"
#include "platform/ini_profile_store.h"
#include "support/fake_driver_host.h"
#include "support/recording_ports.h"
#include "support/temp_dir.h"
#include "support/virtual_clock.h"
#include "zazo/zazo.h"

namespace zazo {
namespace {

using testing::FakeDriverHost;
using testing::RecordingPorts;
using testing::TempDir;
using testing::VirtualClock;

TEST(DriverLibrary, AMissingFileIsReportedWithItsName) {
  std::unique_ptr<DriverLibrary> library;
  const std::string path = "/nonexistent/libzazo.so";
  Status s = DriverLibrary::Load(path, &library);
  ASSERT_FALSE(s.ok());
  EXPECT_EQ(library, nullptr);
  // rfind with start 0 matches only at the front, so this is a prefix check; the wording after the
  // colon is left open.
  EXPECT_EQ(s.message().rfind("cannot load driver library " + path + ": ", 0), 0u) << s.message();
}

TEST(DriverLibrary, AFileThatIsNoLibraryIsReportedWithItsName) {
  TempDir dir;
  // The file exists, so the failure must come from its content.
  dir.Write("libfake.so", "not an ELF file\n");
  std::unique_ptr<DriverLibrary> library;
  Status s = DriverLibrary::Load(dir.File("libfake.so"), &library);
  ASSERT_FALSE(s.ok());
  EXPECT_NE(s.message().find(dir.File("libfake.so")), std::string::npos) << s.message();
}

TEST(DriverLibrary, ALibraryLackingAnExportNamesTheFileAndTheSymbol) {
  std::unique_ptr<DriverLibrary> library;
  Status s = DriverLibrary::Load(ZAZO_PARTIAL_DRIVER_PATH, &library);
  ASSERT_FALSE(s.ok());
  EXPECT_EQ(library, nullptr);
  EXPECT_EQ(s.message(), std::string("driver library ") + ZAZO_PARTIAL_DRIVER_PATH +
                             " lacks the export RADIOMESSAGE");
}

// The fixture library logs every call; the test holds its own handle so the
// log outlives the loader's unload.
class FixtureDriverTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // dlopen on a library that is already loaded returns the same object and counts one more
    // reference, so log_ reads the very buffer that the loader's calls write to.
    handle_ = ::dlopen(ZAZO_FIXTURE_DRIVER_PATH, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(handle_, nullptr) << ::dlerror();
    log_ = reinterpret_cast<const char* (*)()>(::dlsym(handle_, "FixtureLog"));
    reset_ = reinterpret_cast<void (*)(int)>(::dlsym(handle_, "FixtureReset"));
    ASSERT_NE(log_, nullptr);
    ASSERT_NE(reset_, nullptr);
  }
  // googletest calls TearDown even after a fatal failure in SetUp, so the handle may still be null
  // here.
  void TearDown() override {
    if (handle_ != nullptr) ::dlclose(handle_);
  }

  void* handle_ = nullptr;
  const char* (*log_)() = nullptr;
  void (*reset_)(int) = nullptr;
  ZazoPlatform services_;
};

TEST_F(FixtureDriverTest, OpensAndClosesInTheInstallableDriverOrder) {
  // -1 lets every step succeed: LIBRARYINIT fails on 0, and a driver message is an unsigned 16-bit
  // number that never equals -1.
  reset_(-1);
  std::unique_ptr<InstalledDriver> driver;
  Status s = InstalledDriver::Open(ZAZO_FIXTURE_DRIVER_PATH, 42, services_, &driver);
  ASSERT_TRUE(s.ok()) << s.message();
  // DRIVERPROC lines show driver id, handle, message and two parameters. The id is 0 up to and
  // including DRV_OPEN; the fixture answers that with 77, which later messages must carry.
  EXPECT_EQ(std::string(log_()),
            "LIBRARYINIT 42 services\n"
            "DRIVERPROC 0 1 1 0 0\n"
            "DRIVERPROC 0 1 2 0 0\n"
            "DRIVERPROC 0 1 3 0 0\n");
  reset_(-1);
  EXPECT_EQ(driver->SendDriverMessage(DRV_QUERYCONFIGURE, 5, -6), 1);
  driver->Close();
  EXPECT_FALSE(driver->is_open());
  driver->Close();  // once only
  // Destroying a driver that is already closed must add nothing, so the log below holds a single
  // WEP.
  driver.reset();
  EXPECT_EQ(std::string(log_()),
            "DRIVERPROC 77 1 8 5 -6\n"
            "DRIVERPROC 77 1 4 0 0\n"
            "DRIVERPROC 77 1 5 0 0\n"
            "DRIVERPROC 77 1 6 0 0\n"
            "WEP 0\n");
}

// Undoing covers only the steps that succeeded. When DRV_OPEN (3) fails, 5 and 6 follow but not
// the close message 4; when DRV_ENABLE (2) fails, only 6 follows; when DRV_LOAD (1) fails, no
// message does. WEP comes last in all four cases, even after a failed LIBRARYINIT.
TEST_F(FixtureDriverTest, AFailedStepIsReportedAndUndone) {
  struct Case {
    int fail_on;  // 0 = LIBRARYINIT, else the driver message
    const char* step;
    const char* log;
  } cases[] = {
      {0, "LIBRARYINIT", "LIBRARYINIT 9 services\nWEP 0\n"},
      {DRV_LOAD, "DRV_LOAD", "LIBRARYINIT 9 services\nDRIVERPROC 0 1 1 0 0\nWEP 0\n"},
      {DRV_ENABLE, "DRV_ENABLE",
       "LIBRARYINIT 9 services\nDRIVERPROC 0 1 1 0 0\nDRIVERPROC 0 1 2 0 0\n"
       "DRIVERPROC 0 1 6 0 0\nWEP 0\n"},
      {DRV_OPEN, "DRV_OPEN",
       "LIBRARYINIT 9 services\nDRIVERPROC 0 1 1 0 0\nDRIVERPROC 0 1 2 0 0\n"
       "DRIVERPROC 0 1 3 0 0\nDRIVERPROC 0 1 5 0 0\nDRIVERPROC 0 1 6 0 0\nWEP 0\n"},
  };
  for (const Case& c : cases) {
    // Also empties the log, which would otherwise still hold the previous case, since the test's
    // handle keeps the library loaded.
    reset_(c.fail_on);
    std::unique_ptr<InstalledDriver> driver;
    Status s = InstalledDriver::Open(ZAZO_FIXTURE_DRIVER_PATH, 9, services_, &driver);
    ASSERT_FALSE(s.ok()) << c.step;
    EXPECT_EQ(driver, nullptr);
    EXPECT_EQ(s.message(), std::string("driver library ") + ZAZO_FIXTURE_DRIVER_PATH + ": " +
                               c.step + " failed");
    EXPECT_EQ(std::string(log_()), c.log) << c.step;
  }
}

TEST_F(FixtureDriverTest, ReloadClosesThenBringsTheLibraryUpAgainStepByStep) {
  reset_(-1);
  std::unique_ptr<InstalledDriver> driver;
  ASSERT_TRUE(InstalledDriver::Open(ZAZO_FIXTURE_DRIVER_PATH, 42, services_, &driver).ok());
  reset_(-1);
  zazod::MemoryLogger steps;
  // Reload takes no path, instance or services: it must reuse those given to Open, which the
  // second LIBRARYINIT line shows with 42.
  Status s = driver->Reload(&steps);
  ASSERT_TRUE(s.ok()) << s.message();
  EXPECT_TRUE(driver->is_open());
  EXPECT_EQ(steps.lines, (std::vector<std::string>{
                             "reload: DRV_CLOSE", "reload: DRV_DISABLE (timers off, relays off)",
                             "reload: DRV_FREE", "reload: WEP", "reload: LIBRARYINIT",
                             "reload: DRV_LOAD", "reload: DRV_ENABLE", "reload: DRV_OPEN"}));
  EXPECT_EQ(steps.severities, std::vector<Severity>(8, Severity::kInfo));
  EXPECT_EQ(std::string(log_()),
            "DRIVERPROC 77 1 4 0 0\n"
            "DRIVERPROC 77 1 5 0 0\n"
            "DRIVERPROC 77 1 6 0 0\n"
            "WEP 0\n"
            "LIBRARYINIT 42 services\n"
            "DRIVERPROC 0 1 1 0 0\n"
            "DRIVERPROC 0 1 2 0 0\n"
            "DRIVERPROC 0 1 3 0 0\n");
  // A reload whose enable fails leaves the driver closed, undone.
  reset_(DRV_ENABLE);
  s = driver->Reload();
  EXPECT_EQ(s.message(),
            std::string("driver library ") + ZAZO_FIXTURE_DRIVER_PATH + ": DRV_ENABLE failed");
  EXPECT_FALSE(driver->is_open());
  reset_(-1);
  // The failed reload has already undone its steps, so Close must send nothing and the log stays
  // empty.
  driver->Close();
  EXPECT_EQ(std::string(log_()), "");
}

// The real libzazo.so on fakes.
class RealDriverTest : public ::testing::Test {
 protected:
  RealDriverTest() {
    services_.ports = &ports_;
    services_.gate = &clock_;
    services_.timers = &clock_;
    services_.profile = &store_;
    services_.driver_host = &host_;
  }

  TempDir dir_;
  // Built from dir_, so it must be declared after it.
  IniProfileStore store_{dir_.path()};
  RecordingPorts ports_;
  // One clock acts as both gate and timers, so the test can check at the end that both were
  // released.
  VirtualClock clock_;
  FakeDriverHost host_;
  ZazoPlatform services_;
};

TEST_F(RealDriverTest, LoadsEnablesAnswersAndUnloads) {
  std::unique_ptr<InstalledDriver> driver;
  Status s = InstalledDriver::Open(ZAZO_LIBRARY_PATH, 0x55, services_, &driver);
  ASSERT_TRUE(s.ok()) << s.message();
  EXPECT_EQ(driver->SendDriverMessage(DRV_QUERYCONFIGURE), 1);
  EXPECT_EQ(driver->SendDriverMessage(DRV_INSTALL), DRVCNF_RESTART);
  // The cast makes the comparison unsigned; a 32-bit answer of -1 becomes 0xFFFFFFFF.
  EXPECT_EQ(static_cast<std::uint32_t>(driver->SendDriverMessage(DRV_CONFIGURE)), 0xFFFFFFFFu);
  host_.result = -12345;
  EXPECT_EQ(driver->SendDriverMessage(11, 3, 4), -12345);
  // Exactly one call: the three messages before were answered without the host, while 11 was
  // passed on and the host's result came back.
  ASSERT_EQ(host_.calls.size(), 1u);
  EXPECT_EQ(host_.calls[0], (FakeDriverHost::Call{1, InstalledDriver::kDriverHandle, 11, 3, 4}));
  // Moves virtual time forward with the driver open, so that Close is tested after timers have had
  // a chance to run.
  clock_.Advance(2500);
  driver->Close();
  EXPECT_TRUE(clock_.live_timers().empty());
  EXPECT_EQ(clock_.period_depth(), 0);
  EXPECT_EQ(clock_.gate_depth(), 0);
}

TEST_F(RealDriverTest, EveryLoadIsAFreshInstanceOnItsOwnServices) {
  for (int round = 0; round < 2; ++round) {
    FakeDriverHost host;
    // The copy shares the other fakes and swaps only the host. A library that kept the platform of
    // round 0 would leave this round's host without a call.
    ZazoPlatform services = services_;
    services.driver_host = &host;
    std::unique_ptr<InstalledDriver> driver;
    ASSERT_TRUE(InstalledDriver::Open(ZAZO_LIBRARY_PATH, 1, services, &driver).ok());
    driver->SendDriverMessage(12);
    EXPECT_EQ(host.calls.size(), 1u) << "round " << round;
    driver->Close();
    // Really gone, so the next load starts from a new instance.
    EXPECT_EQ(::dlopen(ZAZO_LIBRARY_PATH, RTLD_NOW | RTLD_NOLOAD), nullptr);
  }
}

}  // namespace
}  // namespace zazo
