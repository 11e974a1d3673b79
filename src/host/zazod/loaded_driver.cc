/*
 * Loads the driver library at run time, finds its five entry points and forwards messages to them.
 * Open yields an object only when every entry point was found; Start then brings the driver up
 * step by step, and Shutdown takes it down in reverse. The started_ flag links the two, so the
 * shutdown messages go only to a driver that was enabled, and only once.
 */
#include "host/zazod/loaded_driver.h"

#include <dlfcn.h>

#include "zazo/zazo.h"

namespace zazo::zazod {
namespace {

// The host's own values for the installable-driver identifiers; the driver
// passes them through to DefDriverProc only.
constexpr std::uint32_t kDriverId = 1;
constexpr std::uint16_t kDriverHandle = 1;
constexpr std::uint16_t kInstance = 1;

}  // namespace

// The pointer types come from the declarations in zazo.h, so they follow any signature change
// there. decltype does not evaluate its operand, so the daemon need not link against these
// functions.
struct LoadedDriver::Entries {
  decltype(&::LIBRARYINIT) library_init;
  decltype(&::WEP) wep;
  decltype(&::DRIVERPROC) driver_proc;
  decltype(&::ROTORMESSAGE) rotor_message;
  decltype(&::RADIOMESSAGE) radio_message;
};

std::unique_ptr<LoadedDriver> LoadedDriver::Open(const std::string& path, std::string* error) {
  // RTLD_LOCAL keeps the driver's symbols out of the daemon's namespace; the
  // version script exports only the entry points anyway.
  void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    // Read straight after the failed call, since a later dl call could replace the message.
    const char* why = ::dlerror();
    *error = "cannot load " + path + ": " + (why ? why : "unknown error");
    return nullptr;
  }
  auto entries = std::make_unique<Entries>();
  // Looks up one symbol and casts it to the slot's own type. Only the first missing name is
  // reported; later ones leave the text alone.
  auto find = [&](const char* name, auto& slot) {
    slot = reinterpret_cast<std::remove_reference_t<decltype(slot)>>(::dlsym(handle, name));
    if (slot == nullptr && error->empty()) *error = path + " has no entry point " + name;
  };
  // The text doubles as the failure flag below, so anything the caller left in it would look like
  // a missing entry point.
  error->clear();
  find("LIBRARYINIT", entries->library_init);
  find("WEP", entries->wep);
  find("DRIVERPROC", entries->driver_proc);
  find("ROTORMESSAGE", entries->rotor_message);
  find("RADIOMESSAGE", entries->radio_message);
  if (!error->empty()) {
    ::dlclose(handle);
    return nullptr;
  }
  // The constructor is private, which rules out make_unique. From here the object owns the handle
  // and closes it.
  return std::unique_ptr<LoadedDriver>(new LoadedDriver(handle, std::move(entries)));
}

LoadedDriver::LoadedDriver(void* handle, std::unique_ptr<Entries> entries)
    : handle_(handle), entries_(std::move(entries)) {}

LoadedDriver::~LoadedDriver() {
  // Must come before dlclose, because it calls code inside the library.
  Shutdown();
  ::dlclose(handle_);
}

std::string LoadedDriver::Start(const ZazoPlatform& platform) {
  if (entries_->library_init(kInstance, &platform) != 1) return "LIBRARYINIT failed";
  if (DriverProc(DRV_LOAD, 0, 0) == 0) return "DRV_LOAD refused";
  if (DriverProc(DRV_ENABLE, 0, 0) == 0) return "DRV_ENABLE refused";
  // Set before DRV_OPEN, so a driver that is enabled but refuses to open is still disabled and
  // freed by Shutdown. If an earlier step fails, Shutdown sends nothing.
  started_ = true;
  if (DriverProc(DRV_OPEN, 0, 0) == 0) return "DRV_OPEN refused";
  return {};
}

void LoadedDriver::Shutdown() {
  if (!started_) return;
  // Cleared first, so an explicit Shutdown followed by the destructor sends the sequence only
  // once.
  started_ = false;
  DriverProc(DRV_CLOSE, 0, 0);
  DriverProc(DRV_DISABLE, 0, 0);
  DriverProc(DRV_FREE, 0, 0);
  entries_->wep(0);
}

std::uint16_t LoadedDriver::RotorMessage(std::uint16_t message, std::intptr_t param1,
                                         std::intptr_t param2) {
  return entries_->rotor_message(0, message, param1, param2);
}

std::int16_t LoadedDriver::RadioMessage(std::uint16_t message, std::intptr_t param1,
                                        std::intptr_t param2, std::uint16_t band_request) {
  return entries_->radio_message(0, message, param1, param2, band_request, 0);
}

std::int32_t LoadedDriver::DriverProc(std::uint16_t message, std::intptr_t lparam1,
                                      std::intptr_t lparam2) {
  return entries_->driver_proc(kDriverId, kDriverHandle, message, lparam1, lparam2);
}

}  // namespace zazo::zazod
