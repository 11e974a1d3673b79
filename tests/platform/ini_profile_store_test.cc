/*
 * Runs IniProfileStore against real files in a temporary directory and compares the bytes on disk,
 * the values the store hands back, and what it logs or reports through SaveStatus. A single write
 * goes to the file at once, while writes made under a ProfileBatch stay in memory until the batch
 * object is destroyed at the end of its scope. When a save fails, the store and the file differ on
 * purpose: lookups give the held values, and a later write that succeeds carries them to the file.
 * Changes made to the file from outside must show up at the next lookup, except where a held value
 * covers them.
 */
#include "platform/ini_profile_store.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "host/common/logger.h"
#include "support/allocation_counter.h"
#include "support/temp_dir.h"

namespace zazo {
namespace {

using testing::TempDir;

// Shared by both fixtures below. It is a bare name, since the store joins it to its own directory
// and refuses anything with a path in it.
constexpr const char* kFile = "zlmdrv.ini";

class IniProfileStoreTest : public ::testing::Test {
 protected:
  // The order of these members matters: store_ is built from the directory's path and the logger's
  // address, so both must be declared before it. Destruction runs in reverse, so the store goes
  // before the directory and the logger it uses.
  TempDir dir_;
  zazod::MemoryLogger logger_;
  std::vector<std::string>& log_ = logger_.lines;
  IniProfileStore store_{dir_.path(), &logger_};

  // GetString through a buffer of `size`, checking the count it returns.
  std::string GetString(const char* section, const char* key, const char* def, int size = 64) {
    // One byte more than the store is told about, all filled with '#', so a write past `size`
    // changes the last byte. With size 10 and the value 0123456789, nine characters and the
    // terminator fill indexes 0 to 9, and index 10 must still be '#'. The size must be at least 1:
    // with 0 no terminator is written and strlen would run off the buffer.
    std::vector<char> buffer(static_cast<std::size_t>(size) + 1, '#');
    int n = store_.GetString(section, key, def, buffer.data(), size, kFile);
    EXPECT_EQ(n, static_cast<int>(std::strlen(buffer.data())));
    EXPECT_EQ(buffer[static_cast<std::size_t>(size)], '#') << "wrote past the buffer";
    return buffer.data();
  }
};

TEST_F(IniProfileStoreTest, MissingFileSectionOrKeyGiveTheDefaults) {
  EXPECT_EQ(store_.GetInt("ZLM Setup", "Port", 42, kFile), 42);
  EXPECT_EQ(GetString("ZLM Setup", "Radio1", "None"), "None");
  dir_.Write(kFile, "[ZLM Setup]\nAzimSkew=3\nEmpty=\n");
  EXPECT_EQ(store_.GetInt("Other", "AzimSkew", -7, kFile), -7);
  EXPECT_EQ(store_.GetInt("ZLM Setup", "ElevSkew", -7, kFile), -7);
  // An empty value counts as no number, so GetInt falls back to the default, while GetString two
  // lines down treats the same key as present and returns the empty text.
  EXPECT_EQ(store_.GetInt("ZLM Setup", "Empty", -7, kFile), -7);
  EXPECT_EQ(GetString("ZLM Setup", "Missing", ""), "");
  EXPECT_EQ(GetString("ZLM Setup", "Empty", "default"), "");  // present but empty
  EXPECT_FALSE(dir_.Exists(kFile + std::string(".tmp")));
  EXPECT_TRUE(log_.empty());
}

// Parsing takes an optional sign and decimal digits, stops at the first other character, and keeps
// the low 16 bits as a signed number: 40000 - 65536 = -25536. Text without leading digits gives 0
// and not the default, and 0x10 gives 0 because parsing stops at the x. The twenty nines are 10^20
// - 1, and 10^20 is a multiple of 65536, so they come out as -1.
TEST_F(IniProfileStoreTest, IntegersAreSigned16BitSoWhatPercentDWroteReadsBack) {
  struct Case {
    const char* text;
    int value;
  } cases[] = {
      {"0", 0},
      {"-5", -5},
      {"4800", 4800},
      {"32767", 32767},
      {"-32768", -32768},
      {"65535", -1},
      {"40000", -25536},
      {"+12", 12},
      {"12abc", 12},
      {"abc", 0},
      {"-", 0},
      {"0x10", 0},
      {"99999999999999999999", -1},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(store_.WriteString("S", "K", c.text, kFile));
    // The default 1234 is none of the expected values, so a lookup that missed the key could not
    // pass as a parsed one.
    EXPECT_EQ(store_.GetInt("S", "K", 1234, kFile), c.value) << c.text;
  }
}

TEST_F(IniProfileStoreTest, StringsAreCutToSizeMinusOneWithTheCountReturned) {
  ASSERT_TRUE(store_.WriteString("S", "K", "0123456789", kFile));
  struct Case {
    int size;
    // Size 11 is the smallest that holds all ten digits and the terminator; size 10 loses the last
    // digit, and size 1 leaves room for the terminator alone.
    std::string text;
  } cases[] = {{1, ""}, {2, "0"}, {10, "012345678"}, {11, "0123456789"}, {64, "0123456789"}};
  for (const Case& c : cases) EXPECT_EQ(GetString("S", "K", "", c.size), c.text) << c.size;
  // A default is cut by the same rule as a stored value: five bytes hold four characters.
  EXPECT_EQ(GetString("S", "Missing", "defaulttext", 5), "defa");
  char untouched = 'x';
  // Called directly because the helper needs a terminated buffer. With size 0 the store may not
  // write even the terminator.
  EXPECT_EQ(store_.GetString("S", "K", "", &untouched, 0, kFile), 0);
  EXPECT_EQ(untouched, 'x');
}

// The second write matches the first in spite of its different case, so it replaces the value and
// leaves the spelling already in the file. A new section goes at the end, set off by a blank line.
TEST_F(IniProfileStoreTest, WritesCreateFileSectionAndKeyAndNamesIgnoreCase) {
  ASSERT_TRUE(store_.WriteString("ZLM Setup", "Port", "03E0", kFile));
  ASSERT_TRUE(store_.WriteString("zlm setup", "PORT", "0300", kFile));
  ASSERT_TRUE(store_.WriteString("Port A", "Baud", "9600", kFile));
  EXPECT_EQ(dir_.Read(kFile), "[ZLM Setup]\nPort=0300\n\n[Port A]\nBaud=9600\n");
  EXPECT_EQ(GetString("ZLM SETUP", "port", ""), "0300");
}

TEST_F(IniProfileStoreTest, CreatesAMissingDirectory) {
  // None of the three directory levels exists yet, so the write has to create the parents as well
  // as the last one.
  IniProfileStore nested(dir_.File("a/b/zazo"));
  ASSERT_TRUE(nested.WriteString("S", "K", "1", kFile));
  EXPECT_EQ(dir_.Read("a/b/zazo/zlmdrv.ini"), "[S]\nK=1\n");
}

// Changing a key replaces the text after the equals sign and the space that follows it. "; the old
// card" goes too, because a semicolon after a value is part of that value. The added key goes
// below the last key of its section, ahead of the odd line, and takes the file's CRLF line ends.
TEST_F(IniProfileStoreTest, AHandEditedFileKeepsCommentsOrderUnknownKeysAndOddLines) {
  const std::string before =
      "; Zelmoor settings, edited by hand\r\n"
      "[ZLM Setup]\r\n"
      "Port = 0300   ; the old card\r\n"
      "Colour=blue\r\n"
      "this line means nothing\r\n"
      "\r\n"
      "[FT-736]\r\n"
      "Open=\\00 \\00 \\00 \\00 \\00\r\n";
  dir_.Write(kFile, before);
  ASSERT_TRUE(store_.WriteString("ZLM Setup", "Port", "03E0", kFile));
  ASSERT_TRUE(store_.WriteString("ZLM Setup", "AzimSkew", "-5", kFile));
  EXPECT_EQ(dir_.Read(kFile),
            "; Zelmoor settings, edited by hand\r\n"
            "[ZLM Setup]\r\n"
            "Port = 03E0\r\n"
            "Colour=blue\r\n"
            "AzimSkew=-5\r\n"
            "this line means nothing\r\n"
            "\r\n"
            "[FT-736]\r\n"
            "Open=\\00 \\00 \\00 \\00 \\00\r\n");
}

TEST_F(IniProfileStoreTest, ReadsAllocateNothingOnceWarm) {
  dir_.Write(kFile, "[ZLM Setup]\nPort=03E0\nAzimSkew=-5\n[FT-736]\nOpen=\\00 \\00 \\00\n");
  char buffer[128];
  store_.GetString("FT-736", "Open", "", buffer, sizeof buffer, kFile);  // buffers grow here
  testing::AllocationCounter counter;
  for (int i = 0; i < 20; ++i) {
    EXPECT_EQ(store_.GetInt("ZLM Setup", "AzimSkew", 0, kFile), -5);
    // The file holds the backslashes as plain text, so three groups of three characters and two
    // spaces make 11. The other case of the section name checks that folding case allocates
    // nothing either.
    EXPECT_EQ(store_.GetString("ft-736", "Open", "", buffer, sizeof buffer, kFile), 11);
    EXPECT_EQ(store_.GetString("FT-736", "Missing", "", buffer, sizeof buffer, kFile), 0);
  }
  EXPECT_EQ(counter.count(), 0u);
}

TEST_F(IniProfileStoreTest, SeesEditsMadeBetweenCalls) {
  ASSERT_TRUE(store_.WriteString("S", "K", "1", kFile));
  // The new text has the same length as the one the store has just saved, so a changed size cannot
  // give the edit away.
  dir_.Write(kFile, "[S]\nK=2\n");
  EXPECT_EQ(store_.GetInt("S", "K", 0, kFile), 2);
}

TEST_F(IniProfileStoreTest, KeepsTheFilesModeAndLeavesNoTemporaryFile) {
  dir_.Write(kFile, "[S]\nK=1\n");
  std::filesystem::permissions(dir_.File(kFile), std::filesystem::perms(0640));
  // A save puts a new file in the old one's place, so the 0640 would be lost unless the store
  // carried it over.
  ASSERT_TRUE(store_.WriteString("S", "K", "2", kFile));
  EXPECT_EQ(std::filesystem::status(dir_.File(kFile)).permissions(), std::filesystem::perms(0640));
  int entries = 0;
  for (const auto& e : std::filesystem::directory_iterator(dir_.path())) {
    ++entries;
    EXPECT_EQ(e.path().filename(), kFile);
  }
  EXPECT_EQ(entries, 1);
}

TEST_F(IniProfileStoreTest, RemovesTemporariesOfDeadWritersOnly) {
  // Gives a process id that has just ended. The child leaves through _exit so that it runs none of
  // the test program's exit handlers, and waitpid must collect it, since an uncollected child
  // still counts as an existing process.
  const pid_t dead = ::fork();
  if (dead == 0) ::_exit(0);
  ASSERT_GT(dead, 0);
  ASSERT_EQ(::waitpid(dead, nullptr, 0), dead);
  // A temporary's name is a dot, the file's name, ".tmp.", the writer's process id and a number.
  // The three names differ in one part each: the parent process is still running, and the last
  // belongs to another settings file.
  const std::string stale = ".zlmdrv.ini.tmp." + std::to_string(dead) + ".0";
  const std::string live = ".zlmdrv.ini.tmp." + std::to_string(::getppid()) + ".0";
  const std::string other = ".other.ini.tmp." + std::to_string(dead) + ".0";
  for (const std::string& name : {stale, live, other}) dir_.Write(name, "[S]\nK=");
  // The sweep is part of a save; the test does not call it separately.
  ASSERT_TRUE(store_.WriteString("S", "K", "1", kFile));
  EXPECT_FALSE(dir_.Exists(stale));
  EXPECT_TRUE(dir_.Exists(live));
  EXPECT_TRUE(dir_.Exists(other));
}

TEST_F(IniProfileStoreTest, RefusesFileNamesThatAreNotBare) {
  dir_.Write("inner", "");
  // Two dots are refused anywhere in a name, so x..y fails although it holds no slash.
  for (const char* name : {"", ".", "..", "../zlmdrv.ini", "a/b.ini", "/etc/passwd", "x..y"}) {
    log_.clear();
    EXPECT_FALSE(store_.WriteString("S", "K", "1", name)) << name;
    EXPECT_EQ(store_.GetInt("S", "K", 77, name), 77) << name;
    // The write and the lookup are both refused, yet they leave one line between them.
    ASSERT_EQ(log_.size(), 1u) << name;
    EXPECT_NE(log_[0].find("not a bare file name"), std::string::npos) << log_[0];
  }
  EXPECT_FALSE(dir_.Exists("../zlmdrv.ini"));
}

TEST_F(IniProfileStoreTest, AFailedWriteKeepsTheValueInMemoryAndLogsOneLine) {
  // A regular file where the directory should be: every write fails, as on
  // a full or read-only disk, whoever runs the test.
  dir_.Write("blocker", "");
  zazod::MemoryLogger logger;
  const std::vector<std::string>& log = logger.lines;
  // The parent of this directory is a regular file, so creating it fails with ENOTDIR, which gives
  // the "Not a directory" in the expected line.
  IniProfileStore store(dir_.File("blocker/zazo"), &logger);
  EXPECT_FALSE(store.WriteString("ZLM Setup", "AzimSkew", "-5", kFile));
  EXPECT_FALSE(store.WriteString("ZLM Setup", "ElevSkew", "4", kFile));
  EXPECT_EQ(store.GetInt("ZLM Setup", "AzimSkew", 0, kFile), -5);
  EXPECT_EQ(store.GetInt("ZLM Setup", "ElevSkew", 0, kFile), 4);
  // Two writes failed for the same reason, and the repeat is not logged.
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0], "cannot write " + dir_.File("blocker/zazo/zlmdrv.ini") + ": Not a directory");
  EXPECT_EQ(logger.severities[0], Severity::kError);  // a save missed the file
  EXPECT_EQ(store.SaveStatus().message(), log[0]);

  // Once the disk is back, the next write stores every pending change.
  std::filesystem::remove(dir_.File("blocker"));
  // This write names Port alone, but the file must also receive the two keys held since the
  // failures, in the order they were written.
  EXPECT_TRUE(store.WriteString("ZLM Setup", "Port", "03E0", kFile));
  EXPECT_TRUE(store.SaveStatus().ok());
  EXPECT_EQ(dir_.Read("blocker/zazo/zlmdrv.ini"),
            "[ZLM Setup]\nAzimSkew=-5\nElevSkew=4\nPort=03E0\n");
}

TEST_F(IniProfileStoreTest, AnUnreadableFileIsNeitherReadNorOverwritten) {
  std::filesystem::create_directory(dir_.File(kFile));  // a directory in its place
  EXPECT_EQ(store_.GetInt("S", "K", 9, kFile), 9);
  // Refusing the write matters as much as refusing the read: saving over something that could not
  // be read would lose whatever is there.
  EXPECT_FALSE(store_.WriteString("S", "K", "1", kFile));
  ASSERT_EQ(log_.size(), 1u);
  EXPECT_NE(log_[0].find("not a regular file"), std::string::npos) << log_[0];
  EXPECT_TRUE(std::filesystem::is_directory(dir_.File(kFile)));
}

TEST_F(IniProfileStoreTest, RefusesAValueThatWouldBreakTheFile) {
  ASSERT_TRUE(store_.WriteString("S", "K", "1", kFile));
  // Written out as it stands, this value would end its line and start a section of its own. It is
  // turned down before it changes anything, so the earlier value stays.
  EXPECT_FALSE(store_.WriteString("S", "K", "1\n[Injected]\nX=1", kFile));
  EXPECT_EQ(dir_.Read(kFile), "[S]\nK=1\n");
  EXPECT_EQ(log_.size(), 1u);
}

}  // namespace
}  // namespace zazo

namespace zazo {
namespace {

using testing::TempDir;

class IniProfileStoreBatchTest : public ::testing::Test {
 protected:
  TempDir dir_;
  zazod::MemoryLogger logger_;
  std::vector<std::string>& log_ = logger_.lines;
  IniProfileStore store_{dir_.path(), &logger_};

  // The inode number tells a replaced file from an untouched one: a rename brings in a new inode,
  // and the old file still holds its own while the temporary exists. lstat looks at the name
  // itself and does not follow a link.
  ino_t Inode() const {
    struct stat st {};
    EXPECT_EQ(::lstat(dir_.File(kFile).c_str(), &st), 0);
    return st.st_ino;
  }
};

TEST_F(IniProfileStoreBatchTest, ABatchReachesTheFileInOneReplaceWhenItEnds) {
  const std::string before = "\xEF\xBB\xBF; kept\r\n[ZLM Setup]\r\nAzimSkew=1\r\nElevSkew=2\r\n";
  dir_.Write(kFile, before);
  const ino_t original = Inode();
  {
    ProfileBatch batch(&store_);
    ASSERT_TRUE(store_.WriteString("ZLM Setup", "AzimSkew", "-5", kFile));
    ASSERT_TRUE(store_.WriteString("zlm setup", "ELEVSKEW", "7", kFile));
    // The spaces are kept in the file but trimmed on reading, so the string lookup below counts 4
    // characters.
    ASSERT_TRUE(store_.WriteString("Port A", "Baud", " 9600 ", kFile));
    ASSERT_TRUE(store_.WriteString("ZLM Setup", "AzimSkew", "-6", kFile));  // latest wins
    // Nothing on disk yet, but the batch reads what it wrote.
    EXPECT_EQ(dir_.Read(kFile), before);
    EXPECT_EQ(Inode(), original);
    EXPECT_EQ(store_.GetInt("ZLM Setup", "AzimSkew", 0, kFile), -6);
    EXPECT_EQ(store_.GetInt("ZLM Setup", "ElevSkew", 0, kFile), 7);
    EXPECT_EQ(store_.GetInt("Port A", "Baud", 0, kFile), 9600);
    char text[8];
    EXPECT_EQ(store_.GetString("Port A", "Baud", "", text, sizeof text, kFile), 4);
  }
  // One result shows several rules: the byte order mark and comment survive, ELEVSKEW changes the
  // existing ElevSkew without respelling it, AzimSkew has its last value, and the new section uses
  // CRLF like the rest.
  EXPECT_EQ(dir_.Read(kFile),
            "\xEF\xBB\xBF; kept\r\n[ZLM Setup]\r\nAzimSkew=-6\r\nElevSkew=7\r\n\r\n[Port A]\r\n"
            "Baud= 9600 \r\n");
  EXPECT_NE(Inode(), original);
  EXPECT_TRUE(store_.SaveStatus().ok());
  EXPECT_TRUE(log_.empty());
  // Edits by hand after the batch are seen again.
  dir_.Write(kFile, "[ZLM Setup]\nAzimSkew=3\n");
  EXPECT_EQ(store_.GetInt("ZLM Setup", "AzimSkew", 0, kFile), 3);
}

// The setup call holds a batch open while its dialogs run; each dialog's
// OK, a batch inside it, is saved when that dialog's procedure returns.
TEST_F(IniProfileStoreBatchTest, ABatchInsideAnotherIsSavedWhenItEnds) {
  ProfileBatch setup_call(&store_);
  {
    ProfileBatch port_setup_ok(&store_);
    store_.WriteString("Port A", "Baud", "9600", kFile);
    store_.WriteString("Port B", "Baud", "1200", kFile);
  }
  // The outer batch is still open here, so the end of the inner one must be enough to save.
  EXPECT_EQ(dir_.Read(kFile), "[Port A]\nBaud=9600\n\n[Port B]\nBaud=1200\n");
  {
    ProfileBatch setup_ok(&store_);
    store_.WriteString("ZLM Setup", "AzimSkew", "-5", kFile);
    store_.WriteString("ZLM Setup", "ElevSkew", "7", kFile);
    EXPECT_EQ(dir_.Read(kFile), "[Port A]\nBaud=9600\n\n[Port B]\nBaud=1200\n");
  }
  EXPECT_EQ(dir_.Read(kFile),
            "[Port A]\nBaud=9600\n\n[Port B]\nBaud=1200\n\n[ZLM Setup]\nAzimSkew=-5\nElevSkew=7\n");
}

TEST_F(IniProfileStoreBatchTest, ABatchAppliesToTheFileAsItIsWhenItEnds) {
  dir_.Write(kFile, "[ZLM Setup]\nAzimSkew=1\n");
  {
    ProfileBatch batch(&store_);
    store_.WriteString("ZLM Setup", "AzimSkew", "2", kFile);
    // The batch must keep its changes and not a copy of the whole file. They are applied to the
    // text found at the end, so the Operator line added halfway through survives.
    dir_.Write(kFile, "[ZLM Setup]\nOperator=DL1XYZ\nAzimSkew=1\n");  // edited meanwhile
  }
  EXPECT_EQ(dir_.Read(kFile), "[ZLM Setup]\nOperator=DL1XYZ\nAzimSkew=2\n");
}

// A save that does not wholly reach the file is never reported as saved.
TEST_F(IniProfileStoreBatchTest, ASaveThatMissesTheFileSaysWhy) {
  const std::string big_line = "; " + std::string(IniProfileStore::kFileSizeLimit, 'x') + "\n";
  // This text is 12 + 2 + (limit - 40) + 1 bytes, 25 below the limit, so it can be read. Each of
  // the first ten keys adds a 12-byte line such as Key0=-12345: two of them reach limit - 1, and
  // the third goes over.
  const std::string near_limit =
      "[ZLM Setup]\n; " + std::string(IniProfileStore::kFileSizeLimit - 40, 'x') + "\n";
  struct Case {
    const char* name;
    std::string file;
    std::string reason;
  } cases[] = {
      {"4 MiB and more", "[ZLM Setup]\n" + big_line,
       "cannot read " + dir_.File(kFile) + ": file of 4194304 bytes or more"},
      {"just under the limit", near_limit,
       "cannot write " + dir_.File(kFile) + ": the settings would be 4194304 bytes or more"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    IniProfileStore store(dir_.path());
    dir_.Write(kFile, c.file);
    {
      ProfileBatch batch(&store);
      for (int i = 0; i < 26; ++i) {
        const std::string key = "Key" + std::to_string(i);
        // Inside a batch, true means that the change was accepted in memory. Whether it reached
        // the file is known when the batch ends, through SaveStatus.
        EXPECT_TRUE(store.WriteString("ZLM Setup", key.c_str(), "-12345", kFile));
      }
    }
    // rfind with position 0 checks that the message begins with the reason.
    EXPECT_EQ(store.SaveStatus().message().rfind(c.reason, 0), 0u) << store.SaveStatus().message();
    // A save is all or nothing: even the keys that would have fitted stay out of the file.
    EXPECT_EQ(dir_.Read(kFile), c.file);                              // not a key of it written
    EXPECT_EQ(store.GetInt("ZLM Setup", "Key25", 0, kFile), -12345);  // held in memory
  }
}

TEST_F(IniProfileStoreBatchTest, AKeyTheFileCannotHoldFailsTheSave) {
  {
    ProfileBatch batch(&store_);
    store_.WriteString("ZLM Setup", "AzimSkew", "1", kFile);
    // The refused value does not stop the batch, and AzimSkew is still saved, but SaveStatus must
    // report a failure because one of the requested changes is missing from the file.
    EXPECT_FALSE(store_.WriteString("ZLM Setup", "Radio1", "a\nb", kFile));
  }
  EXPECT_EQ(dir_.Read(kFile), "[ZLM Setup]\nAzimSkew=1\n");
  EXPECT_NE(store_.SaveStatus().message().find("cannot hold"), std::string::npos);
  { ProfileBatch next(&store_); }  // the next save starts clean
  // Nothing is left pending, since the refused value was not kept, so an empty batch clears the
  // status. In AFailedSaveWaitsForTheNextWrite held changes exist, and empty batches leave the
  // failure standing.
  EXPECT_TRUE(store_.SaveStatus().ok());
}

// Nothing in the file's place that is not a regular file is opened in a way
// that can block, read, or replaced; the defaults stand and saves say why.
TEST_F(IniProfileStoreBatchTest, NonRegularFilesAreRefusedWithoutBlocking) {
  struct Case {
    const char* name;
    std::function<void(const std::string&)> make;
    const char* kind;
  } cases[] = {
      {"FIFO", [](const std::string& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); }, "a FIFO"},
      {"directory", [](const std::string& p) { std::filesystem::create_directory(p); },
       "a directory"},
      {"device", [](const std::string& p) { std::filesystem::create_symlink("/dev/null", p); },
       "a character device"},
      {"socket",
       [](const std::string& p) {
         const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
         sockaddr_un address{};
         address.sun_family = AF_UNIX;
         std::snprintf(address.sun_path, sizeof address.sun_path, "%s", p.c_str());
         // Binding is what creates the socket's entry in the directory. The entry outlives the
         // descriptor closed on the next line, so the store still finds it.
         ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
         ::close(fd);
       },
       "a socket"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    zazod::MemoryLogger logger;
    const std::vector<std::string>& log = logger.lines;
    IniProfileStore store(dir.path(), &logger);
    const std::string path = dir.File(kFile);
    c.make(path);
    ::alarm(10);  // a blocking open would hang here: end the run instead
    EXPECT_EQ(store.Inspect(kFile), IniProfileStore::FileState::kRefused);
    EXPECT_EQ(store.GetInt("ZLM Setup", "Port", 42, kFile), 42);
    EXPECT_EQ(store.GetInt("ZLM Setup", "AzimSkew", -1, kFile), -1);
    {
      ProfileBatch batch(&store);
      store.WriteString("ZLM Setup", "AzimSkew", "5", kFile);
    }
    ::alarm(0);
    const std::string line = "cannot read " + path + ": it is " + c.kind +
                             ", not a regular file; running on the defaults, and saves are refused";
    // Inspect, two lookups and a refused save all met the same obstacle, and one line covers them.
    EXPECT_EQ(log, std::vector<std::string>{line});
    // zazod runs on the defaults: a warning, not an error.
    EXPECT_EQ(logger.severities, std::vector<Severity>{Severity::kWarning});
    EXPECT_EQ(store.SaveStatus().message(), line);
    struct stat st {};
    // lstat matters for the device case: it sees the link to /dev/null, and a store that had
    // replaced it would have left a regular file here.
    ASSERT_EQ(::lstat(path.c_str(), &st), 0);
    EXPECT_FALSE(S_ISREG(st.st_mode));
    // Replaced by a regular file, it is read and written again.
    std::filesystem::remove(path);
    dir.Write(kFile, "[ZLM Setup]\nPort=0300\n");
    // The number is read as decimal despite its leading zero, so 0300 gives 300.
    EXPECT_EQ(store.GetInt("ZLM Setup", "Port", 42, kFile), 300);
    EXPECT_TRUE(store.WriteString("ZLM Setup", "ElevSkew", "6", kFile));
    // AzimSkew=5 comes from the batch that was refused earlier: it was held, and this later write
    // takes it along.
    EXPECT_EQ(dir.Read(kFile), "[ZLM Setup]\nPort=0300\nAzimSkew=5\nElevSkew=6\n");
    EXPECT_TRUE(store.SaveStatus().ok());
  }
}

TEST_F(IniProfileStoreBatchTest, WritesGoThroughASymbolicLinkAndKeepIt) {
  struct Case {
    const char* name;
    std::string link;    // what zlmdrv.ini points at
    std::string target;  // the file that gets written, relative to the test directory
    std::string before;  // its text beforehand ("" = missing)
  } cases[] = {
      {"relative", "../shared/real.ini", "shared/real.ini", "; mine\n[ZLM Setup]\nPort=0300\n"},
      {"absolute", "", "shared/real.ini", "[ZLM Setup]\nPort=0300\n"},
      {"chain", "second.ini", "config/third.ini", "[ZLM Setup]\n"},
      {"dangling", "../shared/new.ini", "shared/new.ini", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    std::filesystem::create_directory(dir.File("config"));
    std::filesystem::create_directory(dir.File("shared"));
    if (!c.before.empty()) dir.Write(c.target, c.before);
    const std::string link = dir.File("config/zlmdrv.ini");
    // The chain runs from zlmdrv.ini to second.ini to third.ini. Relative links resolve from the
    // directory they lie in, here config.
    if (std::string_view(c.name) == "chain") {
      std::filesystem::create_symlink("third.ini", dir.File("config/second.ini"));
    }
    // An empty link field stands for the absolute path of the target, which is not known until the
    // temporary directory exists.
    std::filesystem::create_symlink(c.link.empty() ? dir.File(c.target) : c.link, link);
    IniProfileStore store(dir.File("config"));
    {
      ProfileBatch batch(&store);
      store.WriteString("ZLM Setup", "AzimSkew", "-3", kFile);
    }
    EXPECT_TRUE(store.SaveStatus().ok());
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    // Each existing text ends inside [ZLM Setup], so the new key is simply its next line. For the
    // dangling link the save creates the target, section header included.
    const std::string expected = (c.before.empty() ? "" : c.before) +
                                 (c.before.empty() ? "[ZLM Setup]\n" : "") + "AzimSkew=-3\n";
    EXPECT_EQ(dir.Read(c.target), expected);
    EXPECT_EQ(store.GetInt("ZLM Setup", "AzimSkew", 0, kFile), -3);
    // No temporary file left anywhere.
    for (const char* sub : {"config", "shared"}) {
      // Both directories are searched, because a temporary could lie beside the link or beside the
      // file it leads to.
      for (const auto& e : std::filesystem::directory_iterator(dir.File(sub))) {
        EXPECT_EQ(e.path().filename().string().find(".tmp."), std::string::npos) << e.path();
      }
    }
  }
}

// A text of exactly `size` bytes whose [ZLM Setup] holds AzimSkew=3.
std::string FileOfSize(std::size_t size) {
  const std::string head = "[ZLM Setup]\nAzimSkew=3\n; ";
  // The head takes 25 bytes and the final line end one, and x's fill the rest. The size must be at
  // least 26, or the unsigned subtraction would wrap to a huge count.
  return head + std::string(size - head.size() - 1, 'x') + "\n";
}

// The limit is a size files must stay below: 4 MiB itself is refused, in
// reading and in writing.
TEST_F(IniProfileStoreBatchTest, TheSizeLimitIsExact) {
  const std::size_t limit = static_cast<std::size_t>(IniProfileStore::kFileSizeLimit);
  ASSERT_EQ(limit, 4194304u);
  struct Case {
    const char* name;
    std::size_t size;
    bool read;
  } cases[] = {
      {"one byte under", limit - 1, true},
      {"exactly 4 MiB", limit, false},
      {"one byte over", limit + 1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    dir_.Write(kFile, FileOfSize(c.size));
    IniProfileStore store(dir_.path());
    EXPECT_EQ(store.GetInt("ZLM Setup", "AzimSkew", -1, kFile), c.read ? 3 : -1);
    EXPECT_EQ(store.Inspect(kFile),
              c.read ? IniProfileStore::FileState::kRegular : IniProfileStore::FileState::kRefused);
  }
  // A save whose result would be exactly 4 MiB fails; one byte less is saved.
  const std::string added = "\nElevSkew=7";  // where the key goes, and its line end
  for (const std::size_t result : {limit, limit - 1}) {
    SCOPED_TRACE(result);
    const std::string before = FileOfSize(result - added.size());
    dir_.Write(kFile, before);
    IniProfileStore store(dir_.path());
    const bool saved = store.WriteString("ZLM Setup", "ElevSkew", "7", kFile);
    EXPECT_EQ(saved, result < limit);
    EXPECT_EQ(dir_.Read(kFile).size(), saved ? result : before.size());
  }
}

TEST_F(IniProfileStoreBatchTest, LookupsInAnUnchangedFileDoNotReadItAgain) {
  // With no quiet time the store may trust a file written a moment ago, which makes the count of
  // one disk read below exact. The next test covers the default.
  IniProfileStore store(dir_.path(), {}, /*quiet_nanos=*/0);
  dir_.Write(kFile, "[ZLM Setup]\nAzimSkew=3\n[Radio]\nOpen=\\00\n");
  char text[16];
  for (int i = 0; i < 50; ++i) {
    ASSERT_EQ(store.GetInt("ZLM Setup", "AzimSkew", 0, kFile), 3);
    ASSERT_EQ(store.GetString("radio", "OPEN", "", text, sizeof text, kFile), 3);
  }
  // A hundred lookups of two keys, with names in varying case, were answered from a single read.
  EXPECT_EQ(store.disk_reads(), 1u);
  {
    testing::AllocationCounter allocations;
    for (int i = 0; i < 10; ++i) store.GetInt("ZLM Setup", "ElevSkew", 0, kFile);
    EXPECT_EQ(allocations.count(), 0u);
  }
  // Every kind of change is seen at the next lookup.
  struct Change {
    const char* name;
    std::function<void()> make;
    int azim_skew;
  } changes[] = {
      {"edited in place, another size", [&] { dir_.Write(kFile, "[ZLM Setup]\nAzimSkew=-4\n"); },
       -4},
      {"replaced by rename, same size",
       [&] {
         dir_.Write("other", "[ZLM Setup]\nAzimSkew=-5\n");
         std::filesystem::rename(dir_.File("other"), dir_.File(kFile));
       },
       -5},
      {"saved by the store", [&] { store.WriteString("ZLM Setup", "AzimSkew", "-6", kFile); }, -6},
      {"removed", [&] { std::filesystem::remove(dir_.File(kFile)); }, 99},
      {"back again", [&] { dir_.Write(kFile, "[ZLM Setup]\nAzimSkew=8\n"); }, 8},
  };
  for (const Change& c : changes) {
    SCOPED_TRACE(c.name);
    c.make();
    // The default 99 is expected after the removal alone; the -6 saved just before must not
    // linger.
    EXPECT_EQ(store.GetInt("ZLM Setup", "AzimSkew", 99, kFile), c.azim_skew);
  }
}

// Two writes within one tick of the file system's clock leave the same
// times and size; a text read just after the first is not trusted.
TEST_F(IniProfileStoreBatchTest, AFileChangedAMomentAgoIsReadAgain) {
  IniProfileStore store(dir_.path());
  for (int i = 0; i < 20; ++i) {
    // One digit keeps the size constant, and each value differs from the last, so a stale text
    // would fail at once.
    const int value = i % 10;
    dir_.Write(kFile, "[ZLM Setup]\nAzimSkew=" + std::to_string(value) + "\n");
    ASSERT_EQ(store.GetInt("ZLM Setup", "AzimSkew", -1, kFile), value) << i;
  }
}

// A save that failed is not tried again at every batch (the host ends one
// at every driver call); the next write to the file tries it again, with
// everything still held.
TEST_F(IniProfileStoreBatchTest, AFailedSaveWaitsForTheNextWrite) {
  // Five bytes below the limit the file can still be read. Turning 3 into -5 adds one byte and the
  // ElevSkew line adds 11, so the result would be 7 bytes over and the whole save fails.
  const std::string near_limit = FileOfSize(IniProfileStore::kFileSizeLimit - 5);
  dir_.Write(kFile, near_limit);
  IniProfileStore store(dir_.path(), &logger_);
  {
    ProfileBatch ok(&store);
    store.WriteString("ZLM Setup", "AzimSkew", "-5", kFile);
    store.WriteString("ZLM Setup", "ElevSkew", "7", kFile);
  }
  ASSERT_FALSE(store.SaveStatus().ok());
  ASSERT_EQ(log_.size(), 1u);
  // The cause goes away; calls that write nothing do not save.
  dir_.Write(kFile, "[ZLM Setup]\nAzimSkew=3\n");
  for (int i = 0; i < 5; ++i) {
    ProfileBatch call(&store);
    // The file says 3 by now, but a held change takes precedence over the file until it is saved.
    EXPECT_EQ(store.GetInt("ZLM Setup", "AzimSkew", 0, kFile), -5);  // still held
  }
  EXPECT_EQ(dir_.Read(kFile), "[ZLM Setup]\nAzimSkew=3\n");
  EXPECT_EQ(store.SaveStatus().message(), log_[0]);  // still not saved, and why
  {
    ProfileBatch ok(&store);
    // A write to a different section is enough to retry, since what is held belongs to the file as
    // a whole. The three changes are applied to the short text now on disk, not to the large one
    // that caused the failure.
    store.WriteString("Port A", "Baud", "9600", kFile);
  }
  EXPECT_TRUE(store.SaveStatus().ok());
  EXPECT_EQ(dir_.Read(kFile), "[ZLM Setup]\nAzimSkew=-5\nElevSkew=7\n\n[Port A]\nBaud=9600\n");
}

}  // namespace
}  // namespace zazo
