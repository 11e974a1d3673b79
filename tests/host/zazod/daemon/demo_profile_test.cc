/*
 * Exercises a settings store that answers from a built-in demo text while the settings file is
 * absent, and from the file once it exists. The fixture layers the demo store over an ini store on
 * a temporary directory, so a test can change the file behind the store's back and see which
 * source the next read uses. The switch comes from a save or from a file put there by hand; a
 * failed save leaves the demo in use.
 */
#include "host/zazod/daemon/demo_profile.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "host/common/logger.h"
#include "support/temp_dir.h"

namespace zazo::zazod {
namespace {

using zazo::testing::TempDir;

// ParkAzim is -90 here while the tests pass 270 as the default, so a result tells the demo's value
// from a missing key.
constexpr const char* kDemo =
    "; the demo\n[ZLM Setup]\nRadio1=Demo Rig\nRadio1Bands=0303\nParkAzim=-90\n\n[Demo Rig]\n"
    "Frequency=BCD4\n";

class DemoProfileTest : public ::testing::Test {
 protected:
  std::string Name(ProfileStore& store, const char* section = "ZLM Setup") {
    char text[40];
    store.GetString(section, "Radio1", "None", text, sizeof text, kSettingsFile);
    return text;
  }
  std::size_t FilesInDir() {
    return static_cast<std::size_t>(
        std::distance(std::filesystem::directory_iterator(dir_.path()), {}));
  }

  // Declaration order matters: store_ takes the path of dir_, and log_ and demo_ are bound to
  // members that must be constructed before them.
  TempDir dir_;
  IniProfileStore store_{dir_.path()};
  MemoryLogger logger_;
  std::vector<std::string>& log_ = logger_.lines;
  DemoProfileStore demo_{store_, kDemo, logger_};
};

TEST_F(DemoProfileTest, WithoutAFileReadsTheDemoAndWritesNothing) {
  EXPECT_TRUE(demo_.serving_demo());
  EXPECT_EQ(Name(demo_), "Demo Rig");
  EXPECT_EQ(demo_.GetInt("zlm setup", "PARKAZIM", 270, kSettingsFile), -90);  // any case
  EXPECT_EQ(demo_.GetInt("ZLM Setup", "ParkElev", 5, kSettingsFile), 5);      // default
  char cut[4];
  // Four bytes hold three characters and the terminator, so "BCD4" is cut to "BCD" and the
  // returned length is 3, not 4.
  EXPECT_EQ(demo_.GetString("Demo Rig", "Frequency", "", cut, sizeof cut, kSettingsFile), 3);
  EXPECT_STREQ(cut, "BCD");
  // Other files are the store's own.
  EXPECT_EQ(demo_.GetInt("ZLM Setup", "ParkAzim", 270, "other.ini"), 270);
  EXPECT_EQ(FilesInDir(), 0u);
}

TEST_F(DemoProfileTest, TheFirstSaveCreatesTheFileFromTheDemoPlusTheSave) {
  ASSERT_TRUE(demo_.WriteString("ZLM Setup", "ParkAzim", "45", kSettingsFile));
  EXPECT_FALSE(demo_.serving_demo());
  const std::string text = dir_.Read(kSettingsFile);
  // Searching backwards from position 0 makes this a prefix test.
  EXPECT_EQ(text.rfind("; the demo\n[ZLM Setup]\nRadio1=Demo Rig\n", 0), 0u) << text;
  EXPECT_NE(text.find("ParkAzim=45\n"), std::string::npos) << text;
  EXPECT_NE(text.find("[Demo Rig]\nFrequency=BCD4\n"), std::string::npos) << text;
  // From now on the file is read: an edit by hand shows.
  dir_.Write(kSettingsFile, "[ZLM Setup]\nRadio1=Hand Made\n");
  EXPECT_EQ(Name(demo_), "Hand Made");
  EXPECT_EQ(FilesInDir(), 1u);
}

TEST_F(DemoProfileTest, AFileCopiedInIsReadFromThenOn) {
  EXPECT_EQ(Name(demo_), "Demo Rig");
  dir_.Write(kSettingsFile, "[ZLM Setup]\nRadio1=Copied\n");
  EXPECT_EQ(Name(demo_), "Copied");
  EXPECT_FALSE(demo_.serving_demo());
  ASSERT_EQ(log_.size(), 1u);
  EXPECT_NE(log_[0].find("no longer used"), std::string::npos) << log_[0];
}

TEST_F(DemoProfileTest, ASaveThatCannotCreateTheFileKeepsTheDemoWithTheValue) {
  TempDir parent;
  // A regular file at the directory's path makes creating anything beneath it fail, whatever the
  // user's permissions.
  const std::string blocked = parent.File("not-a-dir");
  parent.Write("not-a-dir", "a file where the directory should be");
  IniProfileStore store(blocked, &logger_);
  DemoProfileStore demo(store, kDemo, logger_);
  {
    ProfileBatch save(&store);  // one save of two keys
    EXPECT_FALSE(demo.WriteString("ZLM Setup", "ParkAzim", "45", kSettingsFile));
    EXPECT_FALSE(demo.WriteString("ZLM Setup", "ParkElev", "5", kSettingsFile));
  }
  EXPECT_TRUE(demo.serving_demo());
  // 45 is the refused save's value, neither the demo's -90 nor the default 270.
  EXPECT_EQ(demo.GetInt("ZLM Setup", "ParkAzim", 270, kSettingsFile), 45);
  // Said once, and kept as the reason the save did not reach the file.
  ASSERT_EQ(log_.size(), 1u);
  EXPECT_NE(log_[0].find("cannot write"), std::string::npos) << log_[0];
  EXPECT_EQ(store.SaveStatus().message(), log_[0]);
}

TEST(ExampleSettingsTest, TheBuiltInDemoIsTheExampleFile) {
  TempDir dir;
  std::filesystem::copy_file(std::string(ZAZO_SOURCE_DIR) + "/share/zlmdrv.ini.example",
                             dir.File("example"));
  EXPECT_EQ(std::string(ExampleSettingsText()), dir.Read("example"));
}

}  // namespace
}  // namespace zazo::zazod
