#ifndef ZAZO_PLATFORM_PORT_IO_H_
#define ZAZO_PLATFORM_PORT_IO_H_

#include <cstdint>

namespace zazo {

// Byte input and output on 16-bit I/O ports.
//
// Threading: called from the host thread and from the timer callback; the
// driver never calls it from two threads at once for the rotor ports because
// the timer callback runs under the interrupt gate, but an implementation
// must tolerate a read of one port on the timer thread interleaved with a
// write of another on the host thread. Every access reaches the board at once
// and in program order. Neither call can fail: whatever the board presents is
// the answer.
class PortIo {
 public:
  virtual ~PortIo() = default;
  virtual std::uint8_t ReadPort(std::uint16_t port) = 0;
  virtual void WritePort(std::uint16_t port, std::uint8_t value) = 0;
};

// Forwards every call to a target, so a test can override just the one it
// breaks.
class PortIoWrapper : public PortIo {
 public:
  explicit PortIoWrapper(PortIo& target) : target_(target) {}
  std::uint8_t ReadPort(std::uint16_t port) override { return target_.ReadPort(port); }
  void WritePort(std::uint16_t port, std::uint8_t value) override {
    target_.WritePort(port, value);
  }

 private:
  PortIo& target_;
};

}  // namespace zazo

#endif  // ZAZO_PLATFORM_PORT_IO_H_
