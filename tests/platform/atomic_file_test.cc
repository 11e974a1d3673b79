#include "platform/atomic_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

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

// The system's calls, each written down with the name of the file it
// touched (the temporary, the target, the directory) before it runs; one
// of them can be made to fail.
class RecordingFiles : public FileOperations {
 public:
  RecordingFiles(std::string dir, std::string path)
      : dir_(std::move(dir)), path_(std::move(path)) {}
  std::vector<std::string> calls;
  std::string fail_call;  // "fsync temporary", say: fails with EIO

  int Open(const char* path, int flags, mode_t mode) override {
    const int fd = Record("open", NameOf(path)) ? -1 : System().Open(path, flags, mode);
    if (fd >= 0) names_[fd] = NameOf(path);
    return fd;
  }
  ssize_t Write(int fd, const void* data, std::size_t size) override {
    // One byte at a time: a short write must be carried on, not taken as
    // the whole.
    return Record("write", names_[fd]) ? -1 : System().Write(fd, data, size > 0 ? 1 : 0);
  }
  int Fsync(int fd) override { return Record("fsync", names_[fd]) ? -1 : System().Fsync(fd); }
  int Close(int fd) override {
    const std::string name = names_[fd];
    names_.erase(fd);
    const bool fail = Record("close", name);
    const int rc = System().Close(fd);  // closed even when it reports a failure
    return fail ? -1 : rc;
  }
  int Fchmod(int fd, mode_t mode) override {
    return Record("fchmod", names_[fd]) ? -1 : System().Fchmod(fd, mode);
  }
  int Stat(const char* path, struct stat* st) override {
    return Record("stat", NameOf(path)) ? -1 : System().Stat(path, st);
  }
  int Rename(const char* from, const char* to) override {
    return Record("rename", NameOf(from) + " to " + NameOf(to)) ? -1 : System().Rename(from, to);
  }
  int Unlink(const char* path) override {
    return Record("unlink", NameOf(path)) ? -1 : System().Unlink(path);
  }

 private:
  // Whether the call is the one to fail.
  bool Record(const std::string& call, const std::string& name) {
    const std::string line = call + " " + name;
    // A run of writes is one entry: how the text was split is the
    // writer's business.
    if (calls.empty() || calls.back() != line || call != "write") calls.push_back(line);
    if (line != fail_call) return false;
    errno = EIO;
    return true;
  }
  std::string NameOf(const std::string& p) const {
    if (p == dir_) return "directory";
    if (p == path_) return "target";
    if (p.find(".tmp.") != std::string::npos) return "temporary";
    return p;
  }
  static FileOperations& System() { return FileOperations::System(); }
  std::string dir_, path_;
  std::map<int, std::string> names_;
};

// The order that makes the replacement survive a power loss: the new text
// is on the disk before the name points at it, and the rename is made
// durable after it.
TEST(AtomicFileTest, WritesAndFlushesTheTemporaryBeforeTheRenameAndTheDirectoryAfter) {
  TempDir dir;
  const std::string path = dir.path() + "/zlmdrv.ini";
  RecordingFiles files(dir.path(), path);
  ASSERT_TRUE(ReplaceFileAtomically(dir.path(), path, "[ZLM Setup]\nPort=3E0\n", files).ok());
  EXPECT_EQ(files.calls, (std::vector<std::string>{
                             "open temporary", "stat target", "write temporary", "fsync temporary",
                             "close temporary", "rename temporary to target", "open directory",
                             "fsync directory", "close directory"}));
  EXPECT_EQ(Read(path), "[ZLM Setup]\nPort=3E0\n");
  EXPECT_EQ(EntriesIn(dir.path()), 1u);
}

// A failure before the rename leaves the old text in place and nothing
// beside it; one after it (the directory's flush) does not undo a file
// that is already whole.
TEST(AtomicFileTest, AFailedCallBeforeTheRenameKeepsTheOldFile) {
  const struct {
    const char* call;
    bool ok;
  } cases[] = {
      {"write temporary", false}, {"fsync temporary", false},
      {"close temporary", false}, {"rename temporary to target", false},
      {"open directory", true},   {"fsync directory", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.call);
    TempDir dir;
    const std::string path = dir.path() + "/zlmdrv.ini";
    ASSERT_TRUE(WriteFileAtomically(path, "old").ok());
    RecordingFiles files(dir.path(), path);
    files.fail_call = c.call;
    const Status s = ReplaceFileAtomically(dir.path(), path, "new", files);
    EXPECT_EQ(s.ok(), c.ok) << s.message();
    if (!c.ok) {
      EXPECT_EQ(s.code(), StatusCode::kIoError) << s.message();
    }
    EXPECT_EQ(Read(path), c.ok ? "new" : "old");
    EXPECT_EQ(EntriesIn(dir.path()), 1u);
  }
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
