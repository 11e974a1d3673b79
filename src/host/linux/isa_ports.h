#ifndef ZAZO_HOST_LINUX_ISA_PORTS_H_
#define ZAZO_HOST_LINUX_ISA_PORTS_H_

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
//
// The driver reaches other ports when the setup dialog moves the board to a
// new Port: the process dropped its privileges after opening the four, so
// the new ones can never be opened. The relays at the old address would
// then stay as the driver last left them, a motor running to its end stop.
// So a refused access while the last latch value written here has a relay
// on first writes the latch again with every relay off, and the rotor stands
// still; first_refused_port() names the port that showed the move.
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
  // The first port refused, or -1 while every access was to the four.
  int first_refused_port() const { return first_refused_.load(std::memory_order_relaxed); }

 private:
  IsaPorts(std::uint16_t base, PortPrimitives primitives) : base_(base), io_(primitives) {}
  bool Granted(std::uint16_t port) const { return port >= base_ && port - base_ < kPortCount; }
  // Counts a refused access, and switches the old address's relays off.
  void Refuse(std::uint16_t port);

  const std::uint16_t base_;
  const PortPrimitives io_;
  std::atomic<int> refused_{0};
  std::atomic<int> first_refused_{-1};
  std::atomic<std::uint8_t> latch_{0};  // the last value written to the latch port
};

}  // namespace zazo

#endif  // ZAZO_HOST_LINUX_ISA_PORTS_H_
