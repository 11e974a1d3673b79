// The C export table of libzazo.so. Each entry point forwards to the one
// Driver that LIBRARYINIT builds; every other symbol of the library is kept
// private by libzazo.map.
#include <atomic>
#include <new>

#include "driver/driver.h"
#include "library/driver_proc.h"
#include "radio/radio_message.h"
#include "rotor/control_loop.h"
#include "rotor/rotor_message.h"
#include "setup/setup_dialog.h"
#include "zazo/zazo.h"

#define ZAZO_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

// The instance lives in static storage: no heap, and no destructor that
// could run at exit while the host's timer thread is still delivering a
// tick. LIBRARYINIT builds it there and WEP ends it, so a host that loads
// the library again (a daemon's reload) gets an instance built from the
// settings as they are then, whether or not the loader really unloaded the
// library in between.
alignas(zazo::Driver) unsigned char g_storage[sizeof(zazo::Driver)];
// Published by LIBRARYINIT, withdrawn by WEP; the timer thread reads it in
// ZLMTICK.
std::atomic<zazo::Driver*> g_driver{nullptr};

zazo::Driver* Instance() { return g_driver.load(std::memory_order_acquire); }

}  // namespace

ZAZO_EXPORT int16_t LIBRARYINIT(uint16_t instance, const ZazoPlatform* platform) {
  if (Instance() != nullptr) return 1;  // already initialised: keep the one instance
  // Every service the driver reaches without a check must be there.
  if (platform == nullptr || platform->ports == nullptr || platform->gate == nullptr ||
      platform->timers == nullptr || platform->profile == nullptr) {
    return 0;
  }
  zazo::Driver* d = new (g_storage) zazo::Driver(*platform);
  const int16_t result = zazo::LibraryInit(*d, instance);
  g_driver.store(d, std::memory_order_release);
  return result;
}

// The host has disabled the driver before WEP (no timer of it is left), so
// no tick can still be inside the instance that ends here.
ZAZO_EXPORT int16_t WEP(int16_t exit_type) {
  zazo::Driver* d = Instance();
  if (d == nullptr) return 1;
  const int16_t result = zazo::Wep(*d, exit_type);
  g_driver.store(nullptr, std::memory_order_release);
  d->~Driver();
  return result;
}

ZAZO_EXPORT int32_t DRIVERPROC(uint32_t driver_id, uint16_t driver_handle, uint16_t message,
                               intptr_t lparam1, intptr_t lparam2) {
  zazo::Driver* d = Instance();
  if (d == nullptr) return 0;
  return zazo::DriverProc(*d, driver_id, driver_handle, message, lparam1, lparam2);
}

ZAZO_EXPORT int16_t CONFIGDLGPROC(uint16_t dialog, uint16_t message, uint16_t wparam,
                                  intptr_t lparam) {
  zazo::Driver* d = Instance();
  if (d == nullptr) return 0;
  return zazo::ConfigDlgProc(*d, dialog, message, wparam, lparam);
}

ZAZO_EXPORT void ZLMTICK(uint16_t timer_id, uint16_t message, uint32_t user, uint32_t dw1,
                         uint32_t dw2) {
  zazo::Driver* d = Instance();
  if (d != nullptr) zazo::ZlmTick(*d, timer_id, message, user, dw1, dw2);
}

ZAZO_EXPORT uint16_t ROTORMESSAGE(uint16_t device, uint16_t message, intptr_t param1,
                                  intptr_t param2) {
  zazo::Driver* d = Instance();
  if (d == nullptr) return ZAZO_RESULT_BAD_DEVICE;
  return zazo::RotorMessage(*d, device, message, param1, param2);
}

ZAZO_EXPORT int16_t RADIOMESSAGE(uint16_t device, uint16_t message, intptr_t param1,
                                 intptr_t param2, uint16_t band_request, uint16_t reserved) {
  zazo::Driver* d = Instance();
  if (d == nullptr) return ZAZO_RESULT_BAD_DEVICE;
  return zazo::RadioMessage(*d, device, message, param1, param2, band_request, reserved);
}
