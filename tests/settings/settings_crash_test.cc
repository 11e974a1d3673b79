// A process killed at a random moment while it saves the settings must leave
// a zlmdrv.ini that parses and holds, key by key, the old or the new value.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <new>
#include <random>
#include <string>
#include <thread>

#include "driver/driver.h"
#include "platform/ini_document.h"
#include "platform/ini_profile_store.h"
#include "settings/settings.h"
#include "support/temp_dir.h"

namespace zazo {
namespace {

using testing::TempDir;

const char* const kKeys[] = {"AzimDegLf", "AzimDecLf", "AzimDegRt", "AzimDecRt", "AzimDeadBandDec",
                             "ElevDegDn", "ElevDecDn", "ElevDegUp", "ElevDecUp", "ElevDeadBandDec",
                             "ParkTime",  "ParkAzim",  "ParkElev"};

// Every calibration field: set 0 holds 100 + its index, set 1 -200 - its index.
void SetCalibration(Driver& d, int set) {
  Relaxed<std::int16_t>* fields[] = {
      &d.rotor.calibration.AzimDegLf,       &d.rotor.calibration.AzimDecLf,
      &d.rotor.calibration.AzimDegRt,       &d.rotor.calibration.AzimDecRt,
      &d.rotor.calibration.AzimDeadBandDec, &d.rotor.calibration.ElevDegDn,
      &d.rotor.calibration.ElevDecDn,       &d.rotor.calibration.ElevDegUp,
      &d.rotor.calibration.ElevDecUp,       &d.rotor.calibration.ElevDeadBandDec,
      &d.rotor.calibration.ParkTime,        &d.rotor.calibration.ParkAzim,
      &d.rotor.calibration.ParkElev};
  for (int i = 0; i < 13; ++i)
    *fields[i] = static_cast<std::int16_t>(set == 0 ? 100 + i : -200 - i);
}

TEST(SettingsCrash, AKillDuringSaveLeavesTheOldOrTheNewValues) {
  TempDir dir;
  const std::string preamble = "; kept across every save\n[ZLM Setup]\nOperator=DL1XYZ\n";
  dir.Write(kSettingsFile, preamble);
  {
    IniProfileStore store(dir.path());
    Platform p;
    p.profile = &store;
    Driver d(p);
    SetCalibration(d, 0);
    SaveCalibration(d);
  }

  std::mt19937 random(12345);
  for (int kill = 0; kill < 20; ++kill) {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      // Saves the two sets in turn until killed.
      IniProfileStore store(dir.path());
      Platform p;
      p.profile = &store;
      Driver d(p);
      for (int set = 1;; set ^= 1) {
        SetCalibration(d, set);
        SaveCalibration(d);
      }
    }
    std::this_thread::sleep_for(std::chrono::microseconds(random() % 20000));
    ASSERT_EQ(::kill(child, SIGKILL), 0);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status));

    const std::string text = dir.Read(kSettingsFile);
    ASSERT_EQ(text.rfind(preamble, 0), 0u) << "kill " << kill << ":\n" << text;
    ASSERT_FALSE(text.empty());
    EXPECT_EQ(text.back(), '\n') << text;
    const IniDocument doc(text);
    for (int i = 0; i < 13; ++i) {
      auto value = doc.Find(kMainSection, kKeys[i]);
      ASSERT_TRUE(value.has_value()) << kKeys[i] << " missing after kill " << kill;
      const std::string old_value = std::to_string(100 + i);
      const std::string new_value = std::to_string(-200 - i);
      EXPECT_TRUE(*value == old_value || *value == new_value)
          << kKeys[i] << "=" << *value << " after kill " << kill;
    }
    // Nothing but the preamble and the thirteen keys.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 3 + 13) << text;
  }

  // The next save clears away what the killed writers left behind.
  IniProfileStore store(dir.path());
  Platform p;
  p.profile = &store;
  Driver d(p);
  SaveCalibration(d);
  int files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
    ++files;
    EXPECT_EQ(entry.path().filename(), kSettingsFile);
  }
  EXPECT_EQ(files, 1);
}

// What a saving child shares with the test: how many saves it has finished,
// and whether it is inside one.
struct SaveProgress {
  std::atomic<std::int64_t> saves{0};
  std::atomic<int> saving{0};
};

// Each save is one call's batch of all thirteen keys: killed at any moment,
// the file holds one save or the other, never keys of both.
TEST(SettingsCrash, AKillDuringABatchedSaveNeverMixesTwoSaves) {
  TempDir dir;
  const std::string preamble = "; kept across every save\n[ZLM Setup]\nOperator=DL1XYZ\n";
  dir.Write(kSettingsFile, preamble);
  {
    IniProfileStore store(dir.path());
    Platform p;
    p.profile = &store;
    Driver d(p);
    SetCalibration(d, 0);
    SaveCalibration(d);
  }
  void* shared = ::mmap(nullptr, sizeof(SaveProgress), PROT_READ | PROT_WRITE,
                        MAP_SHARED | MAP_ANONYMOUS, -1, 0);
  ASSERT_NE(shared, MAP_FAILED);
  auto* progress = new (shared) SaveProgress;

  std::mt19937 random(20261221);
  int kills = 0, mid_save = 0, mixed = 0;
  std::int64_t saves = 0;
  for (; kills < 200; ++kills) {
    progress->saves = 0;
    progress->saving = 0;
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      IniProfileStore store(dir.path());
      Platform p;
      p.profile = &store;
      Driver d(p);
      for (int set = 1;; set ^= 1) {
        SetCalibration(d, set);
        progress->saving = 1;
        {
          ProfileBatch batch(&store);
          SaveCalibration(d);
        }
        progress->saving = 0;
        progress->saves.fetch_add(1);
      }
    }
    // Killed once it has saved at least once, a little later.
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (progress->saves == 0 && std::chrono::steady_clock::now() < give_up) {
      std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
    std::this_thread::sleep_for(std::chrono::microseconds(random() % 2000));
    ASSERT_EQ(::kill(child, SIGKILL), 0);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status));
    saves += progress->saves;
    mid_save += progress->saving.load();

    const IniDocument doc(dir.Read(kSettingsFile));
    int from_new = 0;
    for (int i = 0; i < 13; ++i) {
      auto value = doc.Find(kMainSection, kKeys[i]);
      ASSERT_TRUE(value.has_value()) << kKeys[i] << " missing after kill " << kills;
      from_new += *value == std::to_string(-200 - i) ? 1 : 0;
    }
    mixed += from_new != 0 && from_new != 13 ? 1 : 0;
  }
  ::munmap(shared, sizeof(SaveProgress));
  EXPECT_EQ(mixed, 0) << "of " << kills << " kills";
  // Every child had saved before its kill (a slow machine may manage only
  // that one), and the kills landed in the middle of saves, not between them.
  EXPECT_GE(saves, kills);
  EXPECT_GT(mid_save, kills / 2) << saves << " saves";
}

}  // namespace
}  // namespace zazo
