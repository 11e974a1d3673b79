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
//
// With `sides` (two, by RadioSide) it also counts, per radio side, the
// messages that sent that side's radio something: an open that found both
// radios (or the one direction asked for) opens the sides, and from then
// on a close or frequency reaches each open side, a mode each open side
// whose code selects a macro.
class LoggingDriverPort : public DriverPort {
 public:
  LoggingDriverPort(DriverPort& inner, Logger& log, DriverCallCounts* counts = nullptr,
                    RadioSideCounts* sides = nullptr)
      : inner_(inner), log_(log), counts_(counts), sides_(sides) {}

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
    if (sides_) CountSides(message, param1, param2, band_request, r);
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
  static bool SelectsMacro(std::intptr_t code) {
    switch (code) {
      case RADIO_MODE_FM:
      case RADIO_MODE_USB:
      case RADIO_MODE_LSB:
      case RADIO_MODE_CW:
      case RADIO_MODE_NFM:
      case RADIO_MODE_NCW:
        return true;
      default:
        return false;
    }
  }
  void CountSides(std::uint16_t message, std::intptr_t param1, std::intptr_t param2,
                  std::uint16_t band_request, std::int16_t r) {
    // Receive first, as RadioSide numbers them; the slot of each message
    // in RadioSideCounts::commands.
    bool reaches[2] = {open_[0], open_[1]};
    int slot = -1;
    switch (message) {
      case RADIO_OPEN: {
        const std::uint16_t asked = band_request != 0 ? band_request : 0x0102;
        const bool rx = (asked & 0x00FF) != 0;
        const bool tx = (asked & 0xFF00) != 0;
        // A refused open sends nothing; with one direction asked for, that
        // direction keeps the radio it found.
        open_[0] = r == ZAZO_RESULT_OK || (r == ZAZO_RESULT_UNSUPPORTED && rx && !tx);
        open_[1] = r == ZAZO_RESULT_OK || (r == ZAZO_RESULT_UNSUPPORTED && tx && !rx);
        reaches[0] = reaches[1] = r == ZAZO_RESULT_OK;
        slot = 0;
        break;
      }
      case RADIO_CLOSE:
        slot = 1;
        break;
      case RADIO_SET_FREQUENCY:
        slot = 2;
        break;
      case RADIO_SET_MODE:
        reaches[0] = reaches[0] && SelectsMacro(param1);
        reaches[1] = reaches[1] && SelectsMacro(param2);
        slot = 3;
        break;
      default:
        return;
    }
    for (int side = 0; side < 2; ++side) {
      if (reaches[side]) sides_[side].commands[slot].Add();
    }
  }

  DriverPort& inner_;
  Logger& log_;
  DriverCallCounts* counts_;
  RadioSideCounts* sides_;
  bool open_[2] = {false, false};  // by RadioSide: the last open gave the side a radio
};

}  // namespace zazo::zazod

#endif  // ZAZO_HOST_ZAZOD_DRIVER_LOGGING_DRIVER_PORT_H_
