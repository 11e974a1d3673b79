/*
 * Gives access to a small range of I/O ports through replaceable primitives. Acquire is the only
 * way to get an object, so one that exists has its range open, and its destructor closes it.
 */
#include "host/isa_ports.h"

#include <cerrno>
#include <cstdio>
#include <string>

#if defined(__x86_64__) || defined(__i386__)
#include <sys/io.h>
#define ZAZO_HAVE_PORT_IO 1
#endif

namespace zazo {
namespace {

#ifdef ZAZO_HAVE_PORT_IO
int RealIoperm(unsigned long from, unsigned long count, int turn_on) {
  return ::ioperm(from, count, turn_on);
}
std::uint8_t RealInb(std::uint16_t port) { return ::inb(port); }
void RealOutb(std::uint16_t port, std::uint8_t value) { ::outb(value, port); }  // value first
#else
int RealIoperm(unsigned long, unsigned long, int) {
  errno = ENOSYS;
  return -1;
}
std::uint8_t RealInb(std::uint16_t) { return 0xFF; }
void RealOutb(std::uint16_t, std::uint8_t) {}
#endif

std::string PortRange(std::uint16_t base) {
  char text[32];
  std::snprintf(text, sizeof text, "0x%X-0x%X", static_cast<unsigned>(base),
                static_cast<unsigned>(base) + IsaPorts::kPortCount - 1);
  return text;
}

}  // namespace

PortPrimitives RealPortPrimitives() { return {RealIoperm, RealInb, RealOutb}; }

Status IsaPorts::Acquire(std::uint16_t port_base, std::unique_ptr<IsaPorts>* out,
                         PortPrimitives primitives) {
  // Destroying an earlier object closes its ports; done after the new ioperm, that would shut an
  // overlapping range again.
  out->reset();
  // The highest base allowed is 0xFFFC, which covers 0xFFFC-0xFFFF; 0xFFFD would need port
  // 0x10000.
  if (port_base > 0x10000 - kPortCount) {
    return Status::InvalidArgument("I/O ports " + PortRange(port_base) + " lie beyond 0xFFFF");
  }
  // On Linux ioperm applies to the calling thread and is inherited by threads it starts later, so
  // acquire the ports before starting threads that use them.
  if (primitives.ioperm(port_base, kPortCount, 1) != 0) {
    // Saved at once, because building the message may change errno.
    const int error = errno;
    return Status::FromErrno("cannot open I/O ports " + PortRange(port_base) + " (ioperm)", error)
        .WithSuffix("; direct port access needs root or CAP_SYS_RAWIO");
  }
  out->reset(new IsaPorts(port_base, primitives));
  return Status::Ok();
}

IsaPorts::~IsaPorts() { io_.ioperm(base_, kPortCount, 0); }

std::uint8_t IsaPorts::ReadPort(std::uint16_t port) {
  if (!Granted(port)) {
    refused_.fetch_add(1, std::memory_order_relaxed);
    return 0xFF;
  }
  return io_.inb(port);
}

void IsaPorts::WritePort(std::uint16_t port, std::uint8_t value) {
  if (!Granted(port)) {
    refused_.fetch_add(1, std::memory_order_relaxed);
    return;
  }
  io_.outb(port, value);
}

}  // namespace zazo
