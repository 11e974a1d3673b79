#ifndef ZAZO_PLATFORM_DRIVER_HOST_H_
#define ZAZO_PLATFORM_DRIVER_HOST_H_

#include <cstdint>

namespace zazo {

// The installable-driver interface's default procedure, for the messages the
// driver leaves alone. Host thread only.
class DriverHost {
 public:
  virtual ~DriverHost() = default;
  virtual std::int32_t DefDriverProc(std::uint32_t driver_id, std::uint16_t driver_handle,
                                     std::uint16_t message, std::intptr_t lparam1,
                                     std::intptr_t lparam2) = 0;
};

}  // namespace zazo

#endif  // ZAZO_PLATFORM_DRIVER_HOST_H_
