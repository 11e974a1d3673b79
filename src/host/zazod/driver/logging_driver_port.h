#ifndef ZAZO_HOST_ZAZOD_DRIVER_LOGGING_DRIVER_PORT_H_
#define ZAZO_HOST_ZAZOD_DRIVER_LOGGING_DRIVER_PORT_H_

#include <string>

#include "host/common/logger.h"
#include "host/zazod/driver/driver_call_text.h"
#include "host/zazod/driver/driver_port.h"
#include "host/zazod/net/request_metrics.h"
#include "zazo/zazo.h"

namespace zazo::zazod {

// Forwards every call to the driver, counts the message calls (for
// /metrics; no allocation) and, with -vv, logs each decoded:
// "driver: ROTOR_SET_TARGET 270 45 -> OK". Same threading as the port it
// wraps.
class LoggingDriverPort : public DriverPort {
 public:
  LoggingDriverPort(DriverPort& inner, Logger& log, DriverCallCounts* counts = nullptr)
      : inner_(inner), log_(log), counts_(counts) {}

  std::uint16_t RotorMessage(std::uint16_t message, std::intptr_t param1,
                             std::intptr_t param2) override {
    const std::uint16_t r = inner_.RotorMessage(message, param1, param2);
    if (counts_) counts_->rotor[message < 8 ? message : 0].Add();
    if (log_.Wants(Verbosity::kDriverCalls)) {
      log_.Line(Severity::kDebug, "driver: " + DescribeRotorCall(message, param1, param2, r));
    }
    return r;
  }
  std::int16_t RadioMessage(std::uint16_t message, std::intptr_t param1, std::intptr_t param2,
                            std::uint16_t band_request) override {
    const std::int16_t r = inner_.RadioMessage(message, param1, param2, band_request);
    if (counts_) {
      const int m = message < 8 ? message : 0;
      counts_->radio[m].Add();
      if (m != RADIO_QUERY && r != 0) counts_->radio_refused[m].Add();
    }
    if (log_.Wants(Verbosity::kDriverCalls)) {
      log_.Line(Severity::kDebug,
                "driver: " + DescribeRadioCall(message, param1, param2, band_request, r));
    }
    return r;
  }
  std::int32_t DriverProc(std::uint16_t message, std::intptr_t lparam1,
                          std::intptr_t lparam2) override {
    const std::int32_t r = inner_.DriverProc(message, lparam1, lparam2);
    if (log_.Wants(Verbosity::kDriverCalls)) {
      log_.Line(Severity::kDebug, "driver: " + DescribeDriverProc(message, lparam1, lparam2, r));
    }
    return r;
  }

 private:
  DriverPort& inner_;
  Logger& log_;
  DriverCallCounts* counts_;
};

}  // namespace zazo::zazod

#endif  // ZAZO_HOST_ZAZOD_DRIVER_LOGGING_DRIVER_PORT_H_
