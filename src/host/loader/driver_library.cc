/*
 * Loads a driver's shared library, resolves its entry points and walks the driver through its
 * start and stop messages. DriverLibrary owns the dlopen handle and InstalledDriver owns the
 * DriverLibrary; a non-null library_ is what marks the driver open. BringUp climbs the stages and,
 * when a driver message fails, hands the stage reached to Unwind, which sends the answering
 * messages in reverse and drops the library. Close and Reload use the same Unwind, so WEP runs
 * before dlclose.
 */
#include "host/loader/driver_library.h"

#include <dlfcn.h>

#include <cstring>
#include <string>
#include <utility>

#include "zazo/zazo.h"

namespace zazo {
namespace {

// dlsym gives a void*; the entry points are functions. POSIX guarantees the
// conversion works, C++ only calls it conditionally supported.
template <typename Fn>
void Resolve(void* handle, const char* name, Fn*& fn, std::string& missing) {
  void* symbol = ::dlsym(handle, name);
  if (symbol == nullptr) {
    // Names add up across calls, so one error can list them all, as in "WEP, ZLMTICK"; fn is left
    // as it was.
    missing += missing.empty() ? "" : ", ";
    missing += name;
    return;
  }
  fn = reinterpret_cast<Fn*>(symbol);
}

}  // namespace

Status DriverLibrary::Load(const std::string& path, std::unique_ptr<DriverLibrary>* out) {
  out->reset();
  ::dlerror();
  // RTLD_NOW makes unresolved symbols fail here, not at a first call later; RTLD_LOCAL keeps the
  // driver's symbols out of other libraries' lookups.
  void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    const char* why = ::dlerror();
    return Status::Error("cannot load driver library " + path + ": " +
                         (why != nullptr ? why : "unknown error"));
  }
  // The library object owns the handle from here, so the early return below also closes it.
  std::unique_ptr<DriverLibrary> library(new DriverLibrary(path, handle));
  DriverExports& e = library->exports_;
  std::string missing;
  Resolve(handle, "LIBRARYINIT", e.LibraryInit, missing);
  Resolve(handle, "WEP", e.Wep, missing);
  Resolve(handle, "DRIVERPROC", e.DriverProc, missing);
  Resolve(handle, "CONFIGDLGPROC", e.ConfigDlgProc, missing);
  Resolve(handle, "ZLMTICK", e.ZlmTick, missing);
  Resolve(handle, "ROTORMESSAGE", e.RotorMessage, missing);
  Resolve(handle, "RADIOMESSAGE", e.RadioMessage, missing);
  if (!missing.empty()) {
    return Status::Error("driver library " + path + " lacks the export " + missing);
  }
  *out = std::move(library);
  return Status::Ok();
}

DriverLibrary::~DriverLibrary() { ::dlclose(handle_); }

// path_ is a copy because library_ is dropped on close while Reload still needs the path. Its
// initializer reads library_, so library_ must stay declared before it.
InstalledDriver::InstalledDriver(std::unique_ptr<DriverLibrary> library, std::uint16_t instance,
                                 const ZazoPlatform& services)
    : library_(std::move(library)),
      path_(library_->path()),
      instance_(instance),
      services_(services) {}

Status InstalledDriver::Open(const std::string& path, std::uint16_t instance,
                             const ZazoPlatform& services, std::unique_ptr<InstalledDriver>* out) {
  std::unique_ptr<DriverLibrary> library;
  if (Status s = DriverLibrary::Load(path, &library); !s.ok()) {
    out->reset();
    return s;
  }
  return Open(std::move(library), instance, services, out);
}

Status InstalledDriver::Open(std::unique_ptr<DriverLibrary> library, std::uint16_t instance,
                             const ZazoPlatform& services, std::unique_ptr<InstalledDriver>* out) {
  out->reset();
  std::unique_ptr<InstalledDriver> d(new InstalledDriver(std::move(library), instance, services));
  // A failed BringUp has already dropped library_, so destroying d sends nothing more.
  if (Status s = d->BringUp(StepLog{}); !s.ok()) return s;
  *out = std::move(d);
  return Status::Ok();
}

void InstalledDriver::StepLog::operator()(const char* step) const {
  if (log == nullptr) return;
  const bool disable = std::strcmp(step, "DRV_DISABLE") == 0;
  log->Line(Severity::kInfo,
            std::string(what) + ": " + step + (disable ? " (timers off, relays off)" : ""));
}

Status InstalledDriver::BringUp(const StepLog& log) {
  const auto step = [&](const char* name) { log(name); };
  // The stage passed is the last one completed: if DRV_ENABLE returns 0 it is kLoaded, so DRV_FREE
  // and WEP follow without DRV_DISABLE.
  const auto fail = [&](const char* name, Stage reached) {
    std::string message = "driver library " + path_ + ": " + name + " failed";
    Unwind(reached, log);
    return Status::Error(message);
  };
  // DRV_LOAD, DRV_ENABLE and DRV_OPEN go out with id 0, also on a reload, where the old id would
  // otherwise linger.
  driver_id_ = 0;
  step("LIBRARYINIT");
  if (library_->exports().LibraryInit(instance_, &services_) == 0) {
    // Nothing to answer but the exit procedure.
    step("WEP");
    library_->exports().Wep(0);
    library_.reset();
    return Status::Error("driver library " + path_ + ": LIBRARYINIT failed");
  }
  step("DRV_LOAD");
  if (SendDriverMessage(DRV_LOAD) == 0) return fail("DRV_LOAD", kInitialised);
  step("DRV_ENABLE");
  if (SendDriverMessage(DRV_ENABLE) == 0) return fail("DRV_ENABLE", kLoaded);
  step("DRV_OPEN");
  const std::int32_t id = SendDriverMessage(DRV_OPEN);
  if (id == 0) return fail("DRV_OPEN", kEnabled);
  // From now on the host names the driver by what DRV_OPEN returned.
  driver_id_ = static_cast<std::uint32_t>(id);
  return Status::Ok();
}

std::int32_t InstalledDriver::SendDriverMessage(std::uint16_t message, std::intptr_t lparam1,
                                                std::intptr_t lparam2) {
  if (library_ == nullptr) return 0;
  return library_->exports().DriverProc(driver_id_, kDriverHandle, message, lparam1, lparam2);
}

// Replies are ignored so that teardown runs to its end, and the null check makes a second call do
// nothing.
void InstalledDriver::Unwind(Stage reached, const StepLog& log) {
  if (library_ == nullptr) return;
  const auto step = [&](const char* name, std::uint16_t message) {
    log(name);
    SendDriverMessage(message);
  };
  if (reached >= kOpened) step("DRV_CLOSE", DRV_CLOSE);
  if (reached >= kEnabled) step("DRV_DISABLE", DRV_DISABLE);
  if (reached >= kLoaded) step("DRV_FREE", DRV_FREE);
  log("WEP");
  library_->exports().Wep(0);
  library_.reset();
}

void InstalledDriver::Close(Logger* log) { Unwind(kOpened, StepLog{log, "close"}); }

Status InstalledDriver::Reload(Logger* log) {
  const StepLog steps{log, "reload"};
  // The old library must go before Load: dlopen on a path still loaded would return the same copy,
  // its static data unchanged. If Load then fails, library_ stays null and the driver closed.
  Unwind(kOpened, steps);
  std::unique_ptr<DriverLibrary> library;
  if (Status s = DriverLibrary::Load(path_, &library); !s.ok()) return s;
  library_ = std::move(library);
  return BringUp(steps);
}

}  // namespace zazo
