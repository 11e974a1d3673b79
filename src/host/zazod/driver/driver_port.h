#ifndef ZAZO_HOST_ZAZOD_DRIVER_DRIVER_PORT_H_
#define ZAZO_HOST_ZAZOD_DRIVER_DRIVER_PORT_H_

#include <cstdint>

namespace zazo::zazod {

// The driver's host-side entry points as zazod uses them: ROTORMESSAGE,
// RADIOMESSAGE and DRIVERPROC of the one loaded driver, always device 0.
//
// Threading: host loop only, one call at a time. The implementation over
// libzazo.so forwards to the exported functions; tests use a recording fake.
// Parameters and results are exactly those of include/zazo/zazo.h.
class DriverPort {
 public:
  virtual ~DriverPort() = default;
  virtual std::uint16_t RotorMessage(std::uint16_t message, std::intptr_t param1,
                                     std::intptr_t param2) = 0;
  virtual std::int16_t RadioMessage(std::uint16_t message, std::intptr_t param1,
                                    std::intptr_t param2, std::uint16_t band_request) = 0;
  virtual std::int32_t DriverProc(std::uint16_t message, std::intptr_t lparam1,
                                  std::intptr_t lparam2) = 0;
};

}  // namespace zazo::zazod

#endif  // ZAZO_HOST_ZAZOD_DRIVER_DRIVER_PORT_H_
