#ifndef ZAZO_HOST_ZAZOD_JOURNAL_LOGBOOK_H_
#define ZAZO_HOST_ZAZOD_JOURNAL_LOGBOOK_H_

#include <cstdint>
#include <string_view>

#include "host/common/logger.h"
#include "host/zazod/driver/driver_snapshot.h"
#include "host/zazod/driver/rotor_service.h"
#include "host/zazod/journal/journal_writer.h"
#include "host/zazod/journal/relay_meter.h"
#include "host/zazod/metrics/station_metrics.h"
#include "platform/clock.h"

namespace zazo::zazod {

// The station's record of what happened, kept on the driver thread: it
// hears the rotor service's tracking sessions and sees every snapshot the
// driver thread publishes. From them it logs each stall and its clearing
// and each park, counts them for /metrics, and feeds the pass journal: a
// pass from tracking start to end, with every new target, the measured
// position at each tick, the stalls and the frequencies sent.
//
// Driver thread only. Nothing here allocates but the log lines; the
// journal's queue never waits.
class Logbook : public RotorObserver {
 public:
  struct Parts {
    const Clock* clock = nullptr;
    const RelayMeter* relays = nullptr;  // null: no relay figures
    JournalWriter* journal = nullptr;    // null: --journal off
    StationMetrics* metrics = nullptr;
    Logger* log = nullptr;
  };
  explicit Logbook(Parts parts) : p_(parts) {}

  void TrackingStarted(std::string_view client) override;
  void TrackingStopped(std::string_view why, std::int16_t park_az, std::int16_t park_el,
                       std::int16_t park_time_s) override;
  void Parking(std::string_view why, std::int16_t park_az, std::int16_t park_el) override;
  void ParkCancelled() override { park_due_ = false; }

  // After each publication; `after_tick`: the one that follows a tick.
  void Published(const DriverSnapshot& s, bool after_tick);

  bool in_pass() const { return in_pass_; }

 private:
  void Push(JournalRecord& r);
  void PushPassEdge(JournalRecord::Kind kind, std::string_view text);
  void Event(std::string_view label, std::string_view text);
  void WatchStalls(const DriverSnapshot::Rotor& r);

  Parts p_;
  bool in_pass_ = false;
  bool first_ = true;
  std::uint16_t status_ = 0;
  bool had_target_ = false;
  std::int16_t target_az_ = 0;
  std::int16_t target_el_ = 0;
  std::uint32_t rx_hz_ = 0;
  std::uint32_t tx_hz_ = 0;
  // A park the driver will make ParkTime after tracking ended.
  bool park_due_ = false;
  std::int64_t park_due_us_ = 0;
  std::int16_t park_az_ = 0;
  std::int16_t park_el_ = 0;
  std::int16_t park_time_s_ = 0;
  char park_why_[80] = {};
};

}  // namespace zazo::zazod

#endif  // ZAZO_HOST_ZAZOD_JOURNAL_LOGBOOK_H_
