#include "platform/atomic_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "support/temp_dir.h"

namespace zazo {
namespace {

using testing::TempDir;

std::string Read(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

std::size_t EntriesIn(const std::string& dir) {
  std::size_t n = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir)) ++n;
  return n;
}

TEST(AtomicFileTest, ReplacesTheFileAndLeavesNothingBeside) {
  TempDir dir;
  const std::string path = dir.path() + "/ports";
  ASSERT_TRUE(WriteFileAtomically(path, "rotctld=1\n").ok());
  ASSERT_TRUE(WriteFileAtomically(path, "rotctld=2\n").ok());
  EXPECT_EQ(Read(path), "rotctld=2\n");
  EXPECT_EQ(EntriesIn(dir.path()), 1u);
}

TEST(AtomicFileTest, KeepsAnExistingFilesMode) {
  TempDir dir;
  const std::string path = dir.path() + "/zlmdrv.ini";
  ASSERT_TRUE(WriteFileAtomically(path, "a").ok());
  ASSERT_EQ(::chmod(path.c_str(), 0600), 0);
  ASSERT_TRUE(WriteFileAtomically(path, "b").ok());
  struct stat st;
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

// A symbolic link planted where a temporary file would go is neither
// written through nor replaced: the file it points to keeps its text.
TEST(AtomicFileTest, APlantedLinkIsNotFollowed) {
  TempDir dir;
  const std::string victim = dir.path() + "/victim";
  { std::ofstream(victim) << "precious"; }
  const std::string path = dir.path() + "/ports";
  const std::string pid = std::to_string(::getpid());
  for (const std::string& planted :
       {path + ".tmp" + pid, dir.path() + "/.ports.tmp." + pid + ".0",
        dir.path() + "/.ports.tmp." + pid + ".1", dir.path() + "/.ports.tmp." + pid + ".2"}) {
    ASSERT_EQ(::symlink(victim.c_str(), planted.c_str()), 0) << planted;
  }
  ASSERT_TRUE(WriteFileAtomically(path, "rotctld=4533\n").ok());
  EXPECT_EQ(Read(path), "rotctld=4533\n");
  EXPECT_EQ(Read(victim), "precious");
  struct stat st;
  ASSERT_EQ(::lstat(path.c_str(), &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode));
}

TEST(AtomicFileTest, AFailureNamesThePathAndLeavesTheOldFile) {
  TempDir dir;
  const std::string path = dir.path() + "/missing-dir/ports";
  const Status s = WriteFileAtomically(path, "x");
  EXPECT_FALSE(s.ok());
  EXPECT_EQ(s.code(), StatusCode::kNotFound);
  EXPECT_EQ(s.message().rfind("cannot write " + path + ": ", 0), 0u) << s.message();
}

TEST(AtomicFileTest, OnlyTheTemporariesOfDeadWritersAreSwept) {
  TempDir dir;
  const std::string mine = dir.path() + "/.zlmdrv.ini.tmp." + std::to_string(::getpid()) + ".7";
  // A pid no process has: past the kernel's largest.
  const std::string dead = dir.path() + "/.zlmdrv.ini.tmp.99999999.1";
  const std::string other = dir.path() + "/.other.ini.tmp.99999999.1";
  for (const std::string& p : {mine, dead, other}) std::ofstream(p) << "x";
  RemoveStaleTemporaries(dir.path(), "zlmdrv.ini");
  EXPECT_TRUE(std::filesystem::exists(mine));
  EXPECT_FALSE(std::filesystem::exists(dead));
  EXPECT_TRUE(std::filesystem::exists(other));
}

}  // namespace
}  // namespace zazo
