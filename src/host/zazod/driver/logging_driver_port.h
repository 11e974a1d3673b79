#ifndef ZAZO_HOST_ZAZOD_DRIVER_LOGGING_DRIVER_PORT_H_
#define ZAZO_HOST_ZAZOD_DRIVER_LOGGING_DRIVER_PORT_H_

#include <string>

#include "host/common/logger.h"
#include "host/zazod/driver/driver_port.h"

namespace zazo::zazod {

// Forwards every call to the driver and, with -vv, logs it with its
// parameters and result: "driver: ROTORMESSAGE(4, 270, 45) = 0". Same
// threading as the port it wraps.
class LoggingDriverPort : public DriverPort {
 public:
  LoggingDriverPort(DriverPort& inner, Logger& log) : inner_(inner), log_(log) {}

  std::uint16_t RotorMessage(std::uint16_t message, std::intptr_t param1,
                             std::intptr_t param2) override {
    const std::uint16_t r = inner_.RotorMessage(message, param1, param2);
    if (log_.Wants(Verbosity::kDriverCalls)) {
      Log("ROTORMESSAGE(" + std::to_string(message) + ", " + std::to_string(param1) + ", " +
              std::to_string(param2) + ")",
          r);
    }
    return r;
  }
  std::int16_t RadioMessage(std::uint16_t message, std::intptr_t param1, std::intptr_t param2,
                            std::uint16_t band_request) override {
    const std::int16_t r = inner_.RadioMessage(message, param1, param2, band_request);
    if (log_.Wants(Verbosity::kDriverCalls)) {
      Log("RADIOMESSAGE(" + std::to_string(message) + ", " + std::to_string(param1) + ", " +
              std::to_string(param2) + ", " + std::to_string(band_request) + ")",
          r);
    }
    return r;
  }
  std::int32_t DriverProc(std::uint16_t message, std::intptr_t lparam1,
                          std::intptr_t lparam2) override {
    const std::int32_t r = inner_.DriverProc(message, lparam1, lparam2);
    if (log_.Wants(Verbosity::kDriverCalls)) {
      Log("DRIVERPROC(" + std::to_string(message) + ", " + std::to_string(lparam1) + ", " +
              std::to_string(lparam2) + ")",
          r);
    }
    return r;
  }

 private:
  void Log(const std::string& call, long long result) {
    log_.Line(Severity::kDebug, "driver: " + call + " = " + std::to_string(result));
  }

  DriverPort& inner_;
  Logger& log_;
};

}  // namespace zazo::zazod

#endif  // ZAZO_HOST_ZAZOD_DRIVER_LOGGING_DRIVER_PORT_H_
