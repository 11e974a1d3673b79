#include "host/loader/driver_location.h"

#include <unistd.h>

#include <filesystem>
#include <system_error>

// Set by the build: the installation's library directory relative to the
// prefix, the library's installed file name, and the build tree's library.
#ifndef ZAZO_INSTALL_LIBDIR
#define ZAZO_INSTALL_LIBDIR "lib"
#endif
#ifndef ZAZO_INSTALLED_LIBRARY_FILE
#define ZAZO_INSTALLED_LIBRARY_FILE "libzazo.so"
#endif
#ifndef ZAZO_BUILD_LIBRARY
#define ZAZO_BUILD_LIBRARY "libzazo.so"
#endif

namespace zazo {

std::string ChooseDriverLibrary(const std::string& executable, const std::string& libdir,
                                const std::string& file, const std::string& build_library) {
  namespace fs = std::filesystem;
  if (!executable.empty()) {
    const fs::path installed = fs::path(executable).parent_path().parent_path() / libdir / file;
    std::error_code ec;
    if (fs::is_regular_file(installed, ec)) return installed.lexically_normal().string();
  }
  return build_library;
}

std::string DefaultDriverLibrary() {
  std::error_code ec;
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ChooseDriverLibrary(ec ? std::string() : self.string(), ZAZO_INSTALL_LIBDIR,
                             ZAZO_INSTALLED_LIBRARY_FILE, ZAZO_BUILD_LIBRARY);
}

}  // namespace zazo
