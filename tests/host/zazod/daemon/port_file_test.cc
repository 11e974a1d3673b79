/*
 * Checks that the port file is replaced as a whole, with its lines in the order given, and that a
 * failed write reports its path.
 */
#include "host/zazod/daemon/port_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "support/temp_dir.h"

namespace zazo::zazod {
namespace {

using zazo::testing::TempDir;

TEST(PortFileTest, OneNamePortLinePerServerReplacingAnOldFile) {
  TempDir dir;
  dir.Write("ports", "rotctld=1\n");
  ASSERT_TRUE(
      WritePortFile(dir.File("ports"), {{"rotctld", 40001}, {"rigctld", 40002}, {"http", 8073}})
          .ok());
  EXPECT_EQ(dir.Read("ports"), "rotctld=40001\nrigctld=40002\nhttp=8073\n");
  // Nothing else left beside it.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
}

TEST(PortFileTest, AFailureNamesThePathAndLeavesNothing) {
  TempDir dir;
  // The missing directory makes the write fail for any user; a writer that created parent
  // directories would break this test.
  const std::string path = dir.File("missing-dir/ports");
  Status s = WritePortFile(path, {{"rotctld", 4533}});
  ASSERT_FALSE(s.ok());
  EXPECT_NE(s.message().find("missing-dir/ports"), std::string::npos) << s.message();
  struct stat st {};
  EXPECT_NE(::stat(path.c_str(), &st), 0);
}

}  // namespace
}  // namespace zazo::zazod
