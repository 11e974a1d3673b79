/*
 * Checks which library path is chosen from the program's path, a library directory, a file name
 * and a build tree path. Each test lays out a temporary prefix; the program itself is never
 * created there, so only its path counts.
 */
#include "host/loader/driver_location.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "support/temp_dir.h"

namespace zazo {
namespace {

namespace fs = std::filesystem;

// zazod at <prefix>/bin/zazod takes <prefix>/<libdir>/libzazo.so.0 when the
// installation has one, and the build tree's library otherwise.
TEST(DriverLocationTest, InstalledLibraryBesideTheProgramWinsOverTheBuildTree) {
  testing::TempDir prefix;
  const std::string exe = prefix.path() + "/bin/zazod";
  const std::string build = "/build/libzazo.so.0.1.0";
  struct Case {
    const char* libdir;
    bool installed;
  };
  for (const Case& c :
       {Case{"lib", false}, Case{"lib", true}, Case{"lib/x86_64-linux-gnu", true}}) {
    SCOPED_TRACE(c.libdir);
    // Removes the nested directory of the third case too, so no case finds a file left by an
    // earlier one.
    fs::remove_all(prefix.path() + "/lib");
    if (c.installed) {
      fs::create_directories(prefix.path() + "/" + c.libdir);
      // One byte is enough, because the file is chosen here and never loaded.
      std::ofstream(prefix.path() + "/" + c.libdir + "/libzazo.so.0") << "x";
    }
    const std::string chosen = ChooseDriverLibrary(exe, c.libdir, "libzazo.so.0", build);
    EXPECT_EQ(chosen, c.installed ? prefix.path() + "/" + c.libdir + "/libzazo.so.0" : build);
  }
}

TEST(DriverLocationTest, UnknownExecutableOrDirectoryInPlaceOfTheLibraryFallsBack) {
  testing::TempDir prefix;
  fs::create_directories(prefix.path() + "/lib/libzazo.so.0");  // a directory, not a library
  EXPECT_EQ(ChooseDriverLibrary(prefix.path() + "/bin/zazod", "lib", "libzazo.so.0", "b.so"),
            "b.so");
  EXPECT_EQ(ChooseDriverLibrary("", "lib", "libzazo.so.0", "b.so"), "b.so");
}

}  // namespace
}  // namespace zazo
