#ifndef ZAZO_HOST_ZAZOD_DRIVER_INSTALLED_DRIVER_PORT_H_
#define ZAZO_HOST_ZAZOD_DRIVER_INSTALLED_DRIVER_PORT_H_

#include "host/loader/driver_library.h"
#include "host/zazod/driver/driver_port.h"
#include "platform/ini_profile_store.h"
#include "zazo/zazo.h"

namespace zazo::zazod {

// The sessions' view of the driver the loader has opened: device 0 of its
// ROTORMESSAGE and RADIOMESSAGE, and DRIVERPROC under the loader's
// identifier. While the driver is closed (a reload that failed, on its way
// to the exit) every call answers as a device that is not there. Host loop
// only.
//
// Each call is one batch of `profile` (may be null): whatever the driver
// writes during it (a setup's OK, with every dialog it opened) reaches
// zlmdrv.ini in one replace when the call returns.
//
// calls_in_progress() is non-zero while a call is running, and stays so
// through the nested loop of a modal dialog (DRV_CONFIGURE): the driver
// must not be reloaded under it.
class InstalledDriverPort : public DriverPort {
 public:
  explicit InstalledDriverPort(InstalledDriver& driver, IniProfileStore* profile = nullptr)
      : driver_(driver), profile_(profile) {}

  std::uint16_t RotorMessage(std::uint16_t message, std::intptr_t param1,
                             std::intptr_t param2) override {
    if (!driver_.is_open()) return ZAZO_RESULT_BAD_DEVICE;
    InCall in_call(calls_);
    ProfileBatch batch(profile_);
    return driver_.exports().RotorMessage(0, message, param1, param2);
  }
  std::int16_t RadioMessage(std::uint16_t message, std::intptr_t param1, std::intptr_t param2,
                            std::uint16_t band_request) override {
    if (!driver_.is_open()) return ZAZO_RESULT_BAD_DEVICE;
    InCall in_call(calls_);
    ProfileBatch batch(profile_);
    return driver_.exports().RadioMessage(0, message, param1, param2, band_request, 0);
  }
  std::int32_t DriverProc(std::uint16_t message, std::intptr_t lparam1,
                          std::intptr_t lparam2) override {
    InCall in_call(calls_);
    ProfileBatch batch(profile_);
    return driver_.SendDriverMessage(message, lparam1, lparam2);
  }

  int calls_in_progress() const { return calls_; }

 private:
  struct InCall {
    explicit InCall(int& n) : n_(n) { ++n_; }
    ~InCall() { --n_; }
    InCall(const InCall&) = delete;
    InCall& operator=(const InCall&) = delete;
    int& n_;
  };

  InstalledDriver& driver_;
  IniProfileStore* profile_;
  int calls_ = 0;
};

}  // namespace zazo::zazod

#endif  // ZAZO_HOST_ZAZOD_DRIVER_INSTALLED_DRIVER_PORT_H_
