#ifndef ZAZO_HOST_ZAZOD_LOADED_DRIVER_H_
#define ZAZO_HOST_ZAZOD_LOADED_DRIVER_H_

#include <memory>
#include <string>

#include "host/zazod/driver_port.h"
#include "platform/platform.h"

namespace zazo::zazod {

// libzazo.so loaded with dlopen, driven through the installable-driver
// sequence, and offered to the sessions as a DriverPort.
//
// Start: LIBRARYINIT (once, with the platform services), DRV_LOAD,
// DRV_ENABLE, DRV_OPEN. Shutdown (also from the destructor): DRV_CLOSE,
// DRV_DISABLE (timers cancelled, relays off), DRV_FREE, WEP, dlclose.
// The platform services must outlive the object. Host loop only.
class LoadedDriver : public DriverPort {
 public:
  // Opens the library and finds every entry point; nothing on failure, with
  // the reason in `error`.
  static std::unique_ptr<LoadedDriver> Open(const std::string& path, std::string* error);
  ~LoadedDriver() override;
  LoadedDriver(const LoadedDriver&) = delete;
  LoadedDriver& operator=(const LoadedDriver&) = delete;

  // Empty on success, else which step failed.
  std::string Start(const ZazoPlatform& platform);
  void Shutdown();

  std::uint16_t RotorMessage(std::uint16_t message, std::intptr_t param1,
                             std::intptr_t param2) override;
  std::int16_t RadioMessage(std::uint16_t message, std::intptr_t param1, std::intptr_t param2,
                            std::uint16_t band_request) override;
  std::int32_t DriverProc(std::uint16_t message, std::intptr_t lparam1,
                          std::intptr_t lparam2) override;

 private:
  struct Entries;
  LoadedDriver(void* handle, std::unique_ptr<Entries> entries);

  void* handle_;
  std::unique_ptr<Entries> entries_;
  bool started_ = false;
};

}  // namespace zazo::zazod

#endif  // ZAZO_HOST_ZAZOD_LOADED_DRIVER_H_
