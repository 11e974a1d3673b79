/*
 * Replaces the driver calls in tests with a log and a few preset answers. Rotor, radio and
 * driver-procedure calls share one `calls` vector, so the order between the three kinds can be
 * checked too. A test sets `azimuth`, `elevation`, `status` and `open_result` before running the
 * code, then compares `calls` with entries built by Rotor() and Radio().
 */
#ifndef ZAZO_TESTS_SUPPORT_FAKE_DRIVER_PORT_H_
#define ZAZO_TESTS_SUPPORT_FAKE_DRIVER_PORT_H_

#include <cstdint>
#include <vector>

#include "host/zazod/driver/driver_port.h"
#include "zazo/zazo.h"

namespace zazo::testing {

// Records every driver call zazod makes, in order, and answers from a
// script: the rotor position and status, and the RADIO_OPEN result.
class FakeDriverPort : public zazod::DriverPort {
 public:
  enum class Entry { kRotor, kRadio, kDriverProc };
  struct Call {
    Entry entry;
    std::uint16_t message;
    std::intptr_t param1;
    std::intptr_t param2;
    std::uint16_t band_request;  // radio only
    bool operator==(const Call&) const = default;
  };

  std::uint16_t RotorMessage(std::uint16_t message, std::intptr_t param1,
                             std::intptr_t param2) override {
    // Here param1 and param2 carry the addresses of two 16-bit results, so both must be valid
    // pointers. The log gets zeros in their place, which makes Rotor(ROTOR_GET_POSITION) with its
    // default arguments an equal entry.
    if (message == ROTOR_GET_POSITION) {
      *reinterpret_cast<std::int16_t*>(param1) = azimuth;
      *reinterpret_cast<std::int16_t*>(param2) = elevation;
      calls.push_back({Entry::kRotor, message, 0, 0, 0});  // addresses vary
      return status;
    }
    calls.push_back({Entry::kRotor, message, param1, param2, 0});
    // The preset status answers position queries and target settings; other rotor messages get 0.
    return message == ROTOR_SET_TARGET ? status : 0;
  }
  std::int16_t RadioMessage(std::uint16_t message, std::intptr_t param1, std::intptr_t param2,
                            std::uint16_t band_request) override {
    calls.push_back({Entry::kRadio, message, param1, param2, band_request});
    if (message == RADIO_OPEN) return open_result;
    return 0;
  }
  std::int32_t DriverProc(std::uint16_t message, std::intptr_t lparam1,
                          std::intptr_t lparam2) override {
    calls.push_back({Entry::kDriverProc, message, lparam1, lparam2, 0});
    return 1;
  }

  static Call Rotor(std::uint16_t m, std::intptr_t p1 = 0, std::intptr_t p2 = 0) {
    return {Entry::kRotor, m, p1, p2, 0};
  }
  static Call Radio(std::uint16_t m, std::intptr_t p1 = 0, std::intptr_t p2 = 0,
                    std::uint16_t band = 0) {
    return {Entry::kRadio, m, p1, p2, band};
  }

  std::vector<Call> calls;
  std::int16_t azimuth = 0;
  std::int16_t elevation = 0;
  std::uint16_t status = 0;
  std::int16_t open_result = 0;
};

}  // namespace zazo::testing

#endif  // ZAZO_TESTS_SUPPORT_FAKE_DRIVER_PORT_H_
