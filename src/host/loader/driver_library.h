#ifndef ZAZO_HOST_LOADER_DRIVER_LIBRARY_H_
#define ZAZO_HOST_LOADER_DRIVER_LIBRARY_H_

#include <cstdint>
#include <memory>
#include <string>

#include "platform/logger.h"
#include "platform/platform.h"
#include "platform/status.h"

namespace zazo {

// The seven entry points of a driver library (include/zazo/zazo.h).
struct DriverExports {
  std::int16_t (*LibraryInit)(std::uint16_t instance, const ZazoPlatform* platform) = nullptr;
  std::int16_t (*Wep)(std::int16_t exit_type) = nullptr;
  std::int32_t (*DriverProc)(std::uint32_t driver_id, std::uint16_t driver_handle,
                             std::uint16_t message, std::intptr_t lparam1,
                             std::intptr_t lparam2) = nullptr;
  std::int16_t (*ConfigDlgProc)(std::uint16_t dialog, std::uint16_t message, std::uint16_t wparam,
                                std::intptr_t lparam) = nullptr;
  void (*ZlmTick)(std::uint16_t timer_id, std::uint16_t message, std::uint32_t user,
                  std::uint32_t dw1, std::uint32_t dw2) = nullptr;
  std::uint16_t (*RotorMessage)(std::uint16_t device, std::uint16_t message, std::intptr_t param1,
                                std::intptr_t param2) = nullptr;
  std::int16_t (*RadioMessage)(std::uint16_t device, std::uint16_t message, std::intptr_t param1,
                               std::intptr_t param2, std::uint16_t band_request,
                               std::uint16_t reserved) = nullptr;
};

// A loaded driver library with all seven entry points resolved. Unloaded
// when destroyed. Loading alone calls nothing in the library.
class DriverLibrary {
 public:
  // Loads the shared library at `path`. Fails, naming the file and the
  // reason, when it cannot be loaded, and naming the file and every missing
  // symbol when it lacks an entry point.
  static Status Load(const std::string& path, std::unique_ptr<DriverLibrary>* out);

  ~DriverLibrary();
  DriverLibrary(const DriverLibrary&) = delete;
  DriverLibrary& operator=(const DriverLibrary&) = delete;

  const DriverExports& exports() const { return exports_; }
  const std::string& path() const { return path_; }

 private:
  DriverLibrary(std::string path, void* handle) : path_(std::move(path)), handle_(handle) {}

  std::string path_;
  void* handle_;
  DriverExports exports_;
};

// A driver brought up the way the installable-driver interface does it:
// LIBRARYINIT once with the instance handle and the services, then DRV_LOAD,
// DRV_ENABLE and DRV_OPEN; and on Close (or destruction) DRV_CLOSE,
// DRV_DISABLE, DRV_FREE, WEP, and the library is unloaded.
//
// The services must outlive this object. A step that fails (result 0) is
// reported and undone: the steps already taken are answered in reverse
// (DRV_DISABLE after DRV_ENABLE, DRV_FREE after DRV_LOAD), WEP is called and
// the library unloaded. Host thread only.
class InstalledDriver {
 public:
  static constexpr std::uint16_t kDriverHandle = 1;
  static Status Open(std::unique_ptr<DriverLibrary> library, std::uint16_t instance,
                     const ZazoPlatform& services, std::unique_ptr<InstalledDriver>* out);
  // Load and Open in one.
  static Status Open(const std::string& path, std::uint16_t instance, const ZazoPlatform& services,
                     std::unique_ptr<InstalledDriver>* out);

  ~InstalledDriver() { Close(); }
  InstalledDriver(const InstalledDriver&) = delete;
  InstalledDriver& operator=(const InstalledDriver&) = delete;

  // Closes, disables and frees the driver, calls WEP and unloads the
  // library. Later calls do nothing. With a `log`, each step is logged as
  // it is taken, at kInfo ("close: DRV_CLOSE", ...).
  void Close(Logger* log = nullptr);
  bool is_open() const { return library_ != nullptr; }

  // Close, then load the library again and bring it up with the same
  // instance handle and services, as Open does: LIBRARYINIT reads the
  // settings as they are now. On failure the driver stays closed
  // (is_open() is false) and the Status says which step failed. With a
  // `log`, each step is logged as it is taken, at kInfo ("reload:
  // DRV_DISABLE (timers off, relays off)", "reload: LIBRARYINIT", ...).
  Status Reload(Logger* log = nullptr);

  // DRIVERPROC with this driver's identifier (what DRV_OPEN returned) and
  // handle.
  std::int32_t SendDriverMessage(std::uint16_t message, std::intptr_t lparam1 = 0,
                                 std::intptr_t lparam2 = 0);
  // The entry points; valid while open.
  const DriverExports& exports() const { return library_->exports(); }
  const std::string& path() const { return path_; }

 private:
  InstalledDriver(std::unique_ptr<DriverLibrary> library, std::uint16_t instance,
                  const ZazoPlatform& services);
  enum Stage { kInitialised, kLoaded, kEnabled, kOpened };
  // Where the steps of one Close or Reload are logged, if anywhere.
  struct StepLog {
    Logger* log = nullptr;
    const char* what = "";  // "close", "reload"
    void operator()(const char* step) const;
  };
  // LIBRARYINIT, DRV_LOAD, DRV_ENABLE, DRV_OPEN on library_; undone on failure.
  Status BringUp(const StepLog& log);
  void Unwind(Stage reached, const StepLog& log);

  std::unique_ptr<DriverLibrary> library_;
  std::string path_;
  std::uint16_t instance_;
  ZazoPlatform services_;  // the copy LIBRARYINIT was given
  std::uint32_t driver_id_ = 0;
};

}  // namespace zazo

#endif  // ZAZO_HOST_LOADER_DRIVER_LIBRARY_H_
