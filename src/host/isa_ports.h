#ifndef ZAZO_HOST_ISA_PORTS_H_
#define ZAZO_HOST_ISA_PORTS_H_

#include <atomic>
#include <cstdint>
#include <memory>

#include "platform/port_io.h"
#include "platform/status.h"

namespace zazo {

// The processor's port instructions and the kernel call that opens them to
// the process. Tests substitute their own; nothing else should.
struct PortPrimitives {
  int (*ioperm)(unsigned long from, unsigned long count, int turn_on);
  std::uint8_t (*inb)(std::uint16_t port);
  void (*outb)(std::uint16_t port, std::uint8_t value);
};
// ioperm, inb and outb of <sys/io.h> (x86 only; elsewhere ioperm fails).
PortPrimitives RealPortPrimitives();

// The card's four I/O ports from PortBase, reached directly. Acquire opens
// exactly those four to the process (ioperm) and the destructor closes them
// again. An access to any other port is refused before it reaches the
// processor: a read answers 0xFF (an empty bus), a write is dropped, and
// refused_accesses() counts both. Reads and writes may come from the host
// and the timer thread at once.
class IsaPorts : public PortIo {
 public:
  static constexpr int kPortCount = 4;

  // Fails when the four ports cannot be opened; the message names the ports
  // and what is needed (root or CAP_SYS_RAWIO).
  static Status Acquire(std::uint16_t port_base, std::unique_ptr<IsaPorts>* out,
                        PortPrimitives primitives = RealPortPrimitives());

  ~IsaPorts() override;
  IsaPorts(const IsaPorts&) = delete;
  IsaPorts& operator=(const IsaPorts&) = delete;

  std::uint8_t ReadPort(std::uint16_t port) override;
  void WritePort(std::uint16_t port, std::uint8_t value) override;

  std::uint16_t port_base() const { return base_; }
  int refused_accesses() const { return refused_.load(std::memory_order_relaxed); }

 private:
  IsaPorts(std::uint16_t base, PortPrimitives primitives) : base_(base), io_(primitives) {}
  bool Granted(std::uint16_t port) const { return port >= base_ && port - base_ < kPortCount; }

  const std::uint16_t base_;
  const PortPrimitives io_;
  std::atomic<int> refused_{0};
};

}  // namespace zazo

#endif  // ZAZO_HOST_ISA_PORTS_H_
