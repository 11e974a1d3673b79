#ifndef ZAZO_HOST_ZAZOD_DRIVER_SNAPSHOT_PUBLISHER_H_
#define ZAZO_HOST_ZAZOD_DRIVER_SNAPSHOT_PUBLISHER_H_

#include <functional>

#include "host/zazod/driver/driver_port.h"
#include "host/zazod/driver/driver_snapshot.h"
#include "host/zazod/driver/radio_service.h"
#include "host/zazod/driver/rotor_service.h"

namespace zazo::zazod {

// Gathers the driver's report and the services' state into one snapshot
// and publishes it. Driver thread only.
//
// The rotor position costs one ROTOR_GET_POSITION, the radio read-back (what
// the page shows) RADIO_GET_FREQUENCY and RADIO_GET_MODE; a part whose
// service is absent is left as it was.
class SnapshotPublisher {
 public:
  struct Parts {
    RotorService* rotor = nullptr;
    RadioService* radio = nullptr;
    DriverPort* read_back = nullptr;  // the radio read-back, when set
  };
  SnapshotPublisher(Parts parts, DriverSnapshotLock& lock) : parts_(parts), lock_(lock) {}

  // `read_position` false leaves the position as last read (no driver
  // call): for a reader that needs only the rest. `after_tick`: the
  // publication that follows a tick of the driver's.
  void Publish(bool read_position = true, bool after_tick = false);
  // Told of every publication, on the driver thread, after it is
  // published. Set before the first; must not block.
  using Observer = std::function<void(const DriverSnapshot&, bool after_tick)>;
  void set_observer(Observer observer) { observer_ = std::move(observer); }
  // DRV_ENABLE in force or not, from the next publication on.
  void set_enabled(bool enabled) { current_.enabled = enabled; }

 private:
  Parts parts_;
  DriverSnapshotLock& lock_;
  DriverSnapshot current_;
  Observer observer_;
};

}  // namespace zazo::zazod

#endif  // ZAZO_HOST_ZAZOD_DRIVER_SNAPSHOT_PUBLISHER_H_
