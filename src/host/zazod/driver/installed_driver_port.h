#ifndef ZAZO_HOST_ZAZOD_DRIVER_INSTALLED_DRIVER_PORT_H_
#define ZAZO_HOST_ZAZOD_DRIVER_INSTALLED_DRIVER_PORT_H_

#include "host/driver_library.h"
#include "host/zazod/driver/driver_port.h"
#include "zazo/zazo.h"

namespace zazo::zazod {

// The sessions' view of the driver the loader has opened: device 0 of its
// ROTORMESSAGE and RADIOMESSAGE, and DRIVERPROC under the loader's
// identifier. While the driver is closed (a reload that failed, on its way
// to the exit) every call answers as a device that is not there. Host loop
// only.
class InstalledDriverPort : public DriverPort {
 public:
  explicit InstalledDriverPort(InstalledDriver& driver) : driver_(driver) {}

  std::uint16_t RotorMessage(std::uint16_t message, std::intptr_t param1,
                             std::intptr_t param2) override {
    if (!driver_.is_open()) return ZAZO_RESULT_BAD_DEVICE;
    return driver_.exports().RotorMessage(0, message, param1, param2);
  }
  std::int16_t RadioMessage(std::uint16_t message, std::intptr_t param1, std::intptr_t param2,
                            std::uint16_t band_request) override {
    if (!driver_.is_open()) return ZAZO_RESULT_BAD_DEVICE;
    return driver_.exports().RadioMessage(0, message, param1, param2, band_request, 0);
  }
  std::int32_t DriverProc(std::uint16_t message, std::intptr_t lparam1,
                          std::intptr_t lparam2) override {
    return driver_.SendDriverMessage(message, lparam1, lparam2);
  }

 private:
  InstalledDriver& driver_;
};

}  // namespace zazo::zazod

#endif  // ZAZO_HOST_ZAZOD_DRIVER_INSTALLED_DRIVER_PORT_H_
