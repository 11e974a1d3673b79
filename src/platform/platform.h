#ifndef ZAZO_PLATFORM_PLATFORM_H_
#define ZAZO_PLATFORM_PLATFORM_H_

#include "platform/clock.h"
#include "platform/driver_host.h"
#include "platform/interrupt_gate.h"
#include "platform/pause_hint.h"
#include "platform/port_io.h"
#include "platform/profile_store.h"
#include "platform/timer_service.h"

namespace zazo {
class DialogService;
}

// The services a driver instance is built from. The host owns every service;
// each must outlive the driver instance that uses it (for libzazo.so: until
// WEP has returned). `dialogs` may be null for a host that presents no
// dialogs; DRV_CONFIGURE then fails as a dialog that cannot be created.
// `clock` may be null: the serial waits are then bounded by their counts of
// status reads alone, which on a fast bus is shorter than a character.
struct ZazoPlatform {
  zazo::PortIo* ports = nullptr;
  zazo::InterruptGate* gate = nullptr;
  zazo::TimerService* timers = nullptr;
  zazo::ProfileStore* profile = nullptr;
  zazo::DriverHost* driver_host = nullptr;
  zazo::DialogService* dialogs = nullptr;
  zazo::Clock* clock = nullptr;
  zazo::PauseHint* pause = nullptr;
};

namespace zazo {
using Platform = ::ZazoPlatform;
}

#endif  // ZAZO_PLATFORM_PLATFORM_H_
