#ifndef ZAZO_HOST_ZAZOD_WEB_WEB_PAGE_HOST_H_
#define ZAZO_HOST_ZAZOD_WEB_WEB_PAGE_HOST_H_

#include <array>
#include <atomic>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

#include "host/web/live_settings.h"
#include "host/web/page_host.h"
#include "host/zazod/driver/driver_lane.h"
#include "host/zazod/driver/driver_port.h"
#include "host/zazod/driver/radio_service.h"
#include "host/zazod/driver/rotor_service.h"
#include "host/zazod/net/refused_requests.h"
#include "platform/interrupt_gate.h"
#include "platform/profile_store.h"
#include "sim/simulated_board.h"

namespace zazo::zazod {

// What the setup page shows and does, over the daemon's parts: the driver
// (DRV_CONFIGURE, the restart), the driver's last report (the rotor, its
// tracking and target, the radio read-backs and the simulated board, from
// the lane's snapshot), the rotor service (its ranges and faults),
// zlmdrv.ini (the saved radio slots: the driver keeps its live slots to
// itself) and, on the simulated board, its manual controls, under the
// driver's interrupt gate because the rotor tick reads the same simulated
// rotor from the timer thread.
//
// Everything must outlive this object; `board` is null on the real card.
// Status runs on the network threads and waits on nothing the driver
// thread holds: it reads the lane's snapshot and what Refresh last gathered
// on the driver thread (the fault's reason, the saved slots), and never
// takes the interrupt gate. Everything else runs on the driver thread, and
// DRV_CONFIGURE's modal loop with it.
class WebPageHost final : public web::PageHost {
 public:
  // `saved` tells whether the settings file holds what the driver wrote, and
  // if not why; empty means the host cannot tell (taken as saved).
  WebPageHost(DriverPort& driver, RotorService& rotor, DriverLane& lane, ProfileStore& profile,
              sim::SimulatedBoard* board, InterruptGate& gate,
              std::function<zazo::Status()> saved = {}, std::function<zazo::Status()> restore = {})
      : driver_(driver),
        rotor_(rotor),
        lane_(lane),
        profile_(profile),
        board_(board),
        gate_(gate),
        saved_(std::move(saved)),
        restore_(std::move(restore)) {
    Refresh();
  }

  web::PageStatus Status() override;
  void Refresh() override;
  std::int32_t Configure() override;
  bool Restart() override;
  zazo::Status SettingsSaved() override { return saved_ ? saved_() : zazo::Status::Ok(); }
  void SavedChanged() override { slots_stale_ = true; }
  // `restore` given: the daemon's reload (SIGHUP's path).
  zazo::Status RestoreSaved() override {
    return restore_ ? restore_() : web::PageHost::RestoreSaved();
  }
  void SimTurn(web::SimAxis axis, std::int8_t direction) override;
  void SimTrim(web::SimAxis axis, std::int8_t step) override;
  void TakeOver() override;
  // The radios whose sides the take-over releases too; none: the rotor only.
  void set_radio(RadioService* radio) { radio_ = radio; }

  // The hamlib servers' refused requests the status shows (null: none).
  // Must outlive this object.
  void set_refusals(const RefusedRequests* refusals) { refusals_ = refusals; }

 private:
  DriverPort& driver_;
  RotorService& rotor_;
  RadioService* radio_ = nullptr;
  DriverLane& lane_;
  ProfileStore& profile_;
  sim::SimulatedBoard* board_;
  const RefusedRequests* refusals_ = nullptr;
  InterruptGate& gate_;
  std::function<zazo::Status()> saved_;
  std::function<zazo::Status()> restore_;
  std::atomic<bool> enabled_{true};
  // The saved slots change only through the setup's OK: read once, and
  // again after each setup, not at every status. Driver thread only.
  bool slots_stale_ = true;
  // What Refresh gathered, for Status on any thread.
  std::mutex refreshed_mu_;
  std::array<web::PageStatus::Slot, 4> slots_{};
  web::SettingsView saved_settings_{};
  std::string fault_;  // why the rotor cannot move, when it cannot
  std::atomic<std::int8_t> turning_[2] = {0, 0};
};

}  // namespace zazo::zazod

#endif  // ZAZO_HOST_ZAZOD_WEB_WEB_PAGE_HOST_H_
