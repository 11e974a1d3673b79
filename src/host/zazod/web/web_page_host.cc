#include "host/zazod/web/web_page_host.h"

#include "settings/settings.h"
#include "zazo/zazo.h"

namespace zazo::zazod {
namespace {

sim::Axis SimAxisOf(web::SimAxis axis) {
  return axis == web::SimAxis::kAzimuth ? sim::Axis::kAzimuth : sim::Axis::kElevation;
}

// One trim step is a thousandth of the nominal output: at the top of the
// scale (count 255) about a quarter count, so the wizard's "between 250 and
// 254" is a few clicks away.
constexpr double kTrimStep = 0.001;
constexpr double kTrimMin = 0.8;
constexpr double kTrimMax = 1.2;

}  // namespace

web::PageStatus WebPageHost::Status() {
  web::PageStatus s;
  const DriverSnapshot snapshot = lane_.Snapshot();
  const DriverSnapshot::Rotor& p = snapshot.rotor;
  std::string fault;
  {
    std::lock_guard lock(refreshed_mu_);
    s.slots = slots_;  // as the setup's OK wrote them
    s.saved = saved_settings_;
    fault = fault_;
  }
  const bool enabled = enabled_.load(std::memory_order_relaxed);
  s.driver_state = enabled ? "enabled" : "disabled";
  // The snapshot says at once that the rotor cannot move; the reason is as
  // the last refresh found it.
  if (enabled && p.fault) {
    s.driver_state += "; the rotor cannot move";
    if (!fault.empty()) s.driver_state += ": " + fault;
  }
  s.azimuth = p.azimuth;
  s.elevation = p.elevation;
  s.rotor_status = p.status;
  s.tracking = p.tracking;
  s.rotor_owner = std::string(p.owner.view());
  s.receive_owner = std::string(snapshot.radio.receive_owner.view());
  s.transmit_owner = std::string(snapshot.radio.transmit_owner.view());
  s.min_azimuth = p.min_az;
  s.max_azimuth = p.max_az;
  s.min_elevation = p.min_el;
  s.max_elevation = p.max_el;
  if (p.has_target) {
    s.target_azimuth = p.target_azimuth;
    s.target_elevation = p.target_elevation;
  }

  // What the driver last sent to its radios (the slots it chose stay inside).
  const std::uint32_t rx_hz = snapshot.radio.sent_rx_hz, tx_hz = snapshot.radio.sent_tx_hz;
  const std::uint32_t rx_mode = snapshot.radio.sent_rx_mode, tx_mode = snapshot.radio.sent_tx_mode;
  s.receive = {rx_hz != 0 || rx_mode != 0, -1, rx_hz, rx_mode};
  s.transmit = {tx_hz != 0 || tx_mode != 0, -1, tx_hz, tx_mode};

  if (refusals_ != nullptr) {
    for (const RefusedRequests::Entry& e : refusals_->Latest()) {
      s.refusals.push_back({e.server, e.client, e.request, e.reason, e.time, e.code});
    }
  }
  if (snapshot.sim.present) {
    s.simulated = true;
    s.sim_overruns[0] = snapshot.sim.overruns[0];
    s.sim_overruns[1] = snapshot.sim.overruns[1];
    for (int i = 0; i < 2; ++i) {
      const DriverSnapshot::Sim::Axis& a = i == 0 ? snapshot.sim.azimuth : snapshot.sim.elevation;
      web::PageStatus::SimAxisView& v = i == 0 ? s.sim_azimuth : s.sim_elevation;
      v.angle = a.angle;
      v.heading = a.heading;
      v.moving = a.moving;
      v.turning = turning_[i].load(std::memory_order_relaxed);
      v.trim = a.trim;
    }
  }
  return s;
}

void WebPageHost::Refresh() {
  const zazo::Status fault = rotor_.Fault();
  std::array<web::PageStatus::Slot, 4> slots;
  web::SettingsView saved;
  if (slots_stale_) {
    saved = web::ReadSavedSettings(profile_);
    // As the driver reads them, by its own settings code.
    for (std::size_t i = 0; i < slots.size(); ++i) {
      const RadioSlotSettings read = ReadRadioSlotSettings(profile_, static_cast<int>(i));
      slots[i].name = read.name;
      slots[i].port = read.port_index;
      slots[i].bands = read.bands;
    }
  }
  {
    std::lock_guard lock(refreshed_mu_);
    fault_ = fault.ok() ? std::string() : fault.message();
    if (slots_stale_) {
      slots_ = std::move(slots);
      saved_settings_ = saved;
    }
    slots_stale_ = false;
  }
  // The simulated board moves by itself (turned by hand, with no tick to
  // publish it while the driver is disabled): its view goes out with every
  // refresh, at no driver call.
  if (board_ != nullptr) lane_.Republish(0);
}

std::int32_t WebPageHost::Configure() {
  // No owner window: the page is the desktop the dialogs appear on.
  const std::int32_t result = driver_.DriverProc(DRV_CONFIGURE, 0, 0);
  slots_stale_ = true;
  // The wizard may have saved a new calibration: P, \dump_state and the
  // page's dials follow it from now on.
  rotor_.RefreshLimits();
  lane_.Post([] {});  // publishes what the setup changed
  Refresh();
  return result;
}

bool WebPageHost::Restart() {
  // The enable forgets the rotor's target and tracking: the rotor service
  // gives the driver what the operator asked for again.
  rotor_.Suspend();
  const std::int32_t disabled = driver_.DriverProc(DRV_DISABLE, 0, 0);
  const std::int32_t enabled = driver_.DriverProc(DRV_ENABLE, 0, 0);
  rotor_.Resume("driver restarted after the setup");
  enabled_.store(enabled != 0, std::memory_order_relaxed);
  lane_.Post([] {});  // publishes the restarted driver's report
  Refresh();
  return disabled != 0 && enabled != 0;
}

void WebPageHost::TakeOver() {
  // A stop from anyone ends the owner's tracking; the radio sides are let
  // go as well, so the next client to tune one owns it.
  rotor_.TakeOver();
  if (radio_ != nullptr) radio_->ReleaseOwners();
  lane_.Post([] {});  // publishes the owners gone
}

void WebPageHost::SimTurn(web::SimAxis axis, std::int8_t direction) {
  if (board_ == nullptr) return;
  turning_[axis == web::SimAxis::kAzimuth ? 0 : 1].store(direction, std::memory_order_relaxed);
  GateLock lock(gate_);
  board_->rotor().Turn(SimAxisOf(axis), direction);
}

void WebPageHost::SimTrim(web::SimAxis axis, std::int8_t step) {
  if (board_ == nullptr) return;
  GateLock lock(gate_);
  sim::RotorMechanics& rotor = board_->rotor();
  double gain = rotor.output_trim(SimAxisOf(axis)) + step * kTrimStep;
  gain = gain < kTrimMin ? kTrimMin : gain > kTrimMax ? kTrimMax : gain;
  rotor.TrimOutput(SimAxisOf(axis), gain);
}

}  // namespace zazo::zazod
