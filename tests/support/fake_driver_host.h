/*
 * Stands in for the host's default driver procedure in tests: a test sets `result` beforehand,
 * runs the code and compares `calls` afterwards.
 */
#ifndef ZAZO_TESTS_SUPPORT_FAKE_DRIVER_HOST_H_
#define ZAZO_TESTS_SUPPORT_FAKE_DRIVER_HOST_H_

#include <cstdint>
#include <vector>

#include "platform/driver_host.h"

namespace zazo::testing {

// A DefDriverProc that records each call and answers `result`.
class FakeDriverHost : public DriverHost {
 public:
  struct Call {
    std::uint32_t driver_id;
    std::uint16_t driver_handle;
    std::uint16_t message;
    std::intptr_t lparam1;
    std::intptr_t lparam2;
    // Memberwise equality lets a test match a whole call, or the whole vector, against one
    // expected value, all five arguments included.
    bool operator==(const Call&) const = default;
  };

  std::int32_t DefDriverProc(std::uint32_t driver_id, std::uint16_t driver_handle,
                             std::uint16_t message, std::intptr_t lparam1,
                             std::intptr_t lparam2) override {
    calls.push_back({driver_id, driver_handle, message, lparam1, lparam2});
    return result;
  }

  std::int32_t result = 0;
  std::vector<Call> calls;
};

}  // namespace zazo::testing

#endif  // ZAZO_TESTS_SUPPORT_FAKE_DRIVER_HOST_H_
