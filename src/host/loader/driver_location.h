#ifndef ZAZO_HOST_LOADER_DRIVER_LOCATION_H_
#define ZAZO_HOST_LOADER_DRIVER_LOCATION_H_

#include <string>

namespace zazo {

// The driver library zazod loads when --library is not given.
//
// An installed zazod (bin/zazod under any prefix: /usr, /usr/local, or an
// unpacked package) loads the libzazo.so.<soversion> of its own installation,
// found relative to its executable; a zazod run from the build tree loads the
// library built beside it.
std::string DefaultDriverLibrary();

// The same choice, given zazod's executable path: the installed library
// `<exe dir>/../<libdir>/<file>` if it exists, else `build_library`.
std::string ChooseDriverLibrary(const std::string& executable, const std::string& libdir,
                                const std::string& file, const std::string& build_library);

}  // namespace zazo

#endif  // ZAZO_HOST_LOADER_DRIVER_LOCATION_H_
