#ifndef ZAZO_PLATFORM_INTERRUPT_GATE_H_
#define ZAZO_PLATFORM_INTERRUPT_GATE_H_

#include <cassert>

namespace zazo {

// The rotor lock: between Disable() and Enable() no timer callback runs.
//
// Every timer callback is delivered with the gate held, so the driver's tick
// sees host-side sections as atomic. The gate nests on one thread: a callback
// (which already holds it) may call Disable()/Enable() again, as the park tick
// does through SetRotorTarget. The driver brackets only short sections and
// never waits inside them.
class InterruptGate {
 public:
  virtual ~InterruptGate() = default;
  virtual void Disable() = 0;
  virtual void Enable() = 0;

  // Whether the calling thread holds the gate. A gate that cannot tell
  // answers true, so that only gates which know can fail AssertHeld.
  virtual bool HeldByCaller() const { return true; }
  // For operations that require the gate held by their caller: a debug build
  // stops here when it is not.
  void AssertHeld() const { assert(HeldByCaller() && "interrupt gate not held"); }
};

// Holds the gate for the lifetime of the object.
class GateLock {
 public:
  explicit GateLock(InterruptGate& gate) : gate_(gate) { gate_.Disable(); }
  ~GateLock() { gate_.Enable(); }
  GateLock(const GateLock&) = delete;
  GateLock& operator=(const GateLock&) = delete;

 private:
  InterruptGate& gate_;
};

}  // namespace zazo

#endif  // ZAZO_PLATFORM_INTERRUPT_GATE_H_
