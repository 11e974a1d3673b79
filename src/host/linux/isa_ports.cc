/*
 * Guards direct access to the card's four I/O ports. Acquire checks the range and opens it through
 * the given primitives, and only then creates the object, whose destructor closes the range again.
 * ReadPort and WritePort pass granted ports on and send others to Refuse, which records them and
 * switches the relays off. For that, WritePort keeps a copy of the last latch value in an atomic
 * shared between threads.
 */
#include "host/linux/isa_ports.h"

#include <cerrno>
#include <cstdio>
#include <string>

#include "board/control_latch.h"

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
// ENOSYS makes Acquire fail with the message that this machine has no port access.
int RealIoperm(unsigned long, unsigned long, int) {
  errno = ENOSYS;
  return -1;
}
std::uint8_t RealInb(std::uint16_t) { return 0xFF; }
void RealOutb(std::uint16_t, std::uint8_t) {}
#endif

std::string PortRange(std::uint16_t base) {
  char text[32];
  // The sum is wider than 16 bits, so a base of 0xFFFE prints as 0xFFFE-0x10001 and does not wrap.
  std::snprintf(text, sizeof text, "0x%X-0x%X", static_cast<unsigned>(base),
                static_cast<unsigned>(base) + IsaPorts::kPortCount - 1);
  return text;
}

}  // namespace

PortPrimitives RealPortPrimitives() { return {RealIoperm, RealInb, RealOutb}; }

Status IsaPorts::Acquire(std::uint16_t port_base, std::unique_ptr<IsaPorts>* out,
                         PortPrimitives primitives) {
  // Destroys an object the caller still holds before the new range is opened; done later, its
  // destructor would close ports just opened if the ranges overlap.
  out->reset();
  // The highest base that fits is 0xFFFC, whose last port is 0xFFFF.
  if (port_base > 0x10000 - kPortCount) {
    return Status::InvalidArgument("I/O ports " + PortRange(port_base) + " lie beyond 0xFFFF");
  }
  if (primitives.ioperm(port_base, kPortCount, 1) != 0) {
    // Saved at once, since building the message could change errno.
    const int error = errno;
    const Status failed =
        Status::FromErrno("cannot open I/O ports " + PortRange(port_base) + " (ioperm)", error);
    // What to do about it depends on why: a privilege can be given, a
    // kernel built without port I/O (or a processor without it) cannot.
    if (error == EPERM || error == EACCES) {
      return failed.WithSuffix("; direct port access needs root or CAP_SYS_RAWIO");
    }
    if (error == ENOSYS) {
      return failed.WithSuffix(
          "; this kernel or machine offers no I/O port access, so the card cannot be used here");
    }
    return failed;
  }
  out->reset(new IsaPorts(port_base, primitives));
  return Status::Ok();
}

IsaPorts::~IsaPorts() { io_.ioperm(base_, kPortCount, 0); }

void IsaPorts::Refuse(std::uint16_t port) {
  refused_.fetch_add(1, std::memory_order_relaxed);
  int none = -1;
  // Succeeds only while the value is still -1, so later refusals leave the first port in place.
  first_refused_.compare_exchange_strong(none, port, std::memory_order_relaxed);
  constexpr std::uint8_t kRelays = kLatchElUp | kLatchElDown | kLatchAzRight | kLatchAzLeft;
  std::uint8_t latch = latch_.load(std::memory_order_relaxed);
  // Once: the exchange lets only one thread write the stop value.
  if ((latch & kRelays) != 0) {
    // Bits other than the relays and kLatchAzActive keep their last written state.
    const std::uint8_t stopped = static_cast<std::uint8_t>(latch & ~(kRelays | kLatchAzActive));
    if (latch_.compare_exchange_strong(latch, stopped, std::memory_order_relaxed)) {
      io_.outb(static_cast<std::uint16_t>(base_ + kLatchPort), stopped);
    }
  }
}

std::uint8_t IsaPorts::ReadPort(std::uint16_t port) {
  if (!Granted(port)) {
    Refuse(port);
    return 0xFF;
  }
  return io_.inb(port);
}

void IsaPorts::WritePort(std::uint16_t port, std::uint8_t value) {
  if (!Granted(port)) {
    Refuse(port);
    return;
  }
  // Refuse works from this copy and does not read the port back, so each granted latch write must
  // update it.
  if (port == base_ + kLatchPort) latch_.store(value, std::memory_order_relaxed);
  io_.outb(port, value);
}

}  // namespace zazo
