/*
 * Refreshes one long-lived snapshot in place, then hands the whole of it to the lock and to the
 * observer. Read overwrites the parts asked for from the services, and whatever it skips keeps the
 * value of an earlier publication. Commit must follow Read, or readers go on seeing the old state.
 */
#include "host/zazod/driver/snapshot_publisher.h"

#include "zazo/zazo.h"

namespace zazo::zazod {
namespace {

void SetMode(DriverSnapshot::Mode& out, const std::optional<RadioMode>& mode) {
  out.set = mode.has_value();
  // Without a mode the token and passband are cleared, so the previous mode does not linger in the
  // reused snapshot.
  out.token.Set(mode ? std::string_view(mode->token) : std::string_view());
  out.passband = mode ? static_cast<std::int32_t>(mode->passband) : 0;
}

}  // namespace

void SnapshotPublisher::Publish(bool read_position, bool after_tick) {
  Read(kAllParts, read_position);
  Commit(after_tick);
}

void SnapshotPublisher::PublishParts(unsigned parts, bool after_tick) {
  Read(parts, true);
  Commit(after_tick);
}

void SnapshotPublisher::Commit(bool after_tick) {
  // Published first, so an observer that reads the lock finds the values it is told of.
  lock_.Publish(current_);
  if (observer_) observer_(current_, after_tick);
}

void SnapshotPublisher::Read(unsigned parts, bool read_position) {
  // Read whichever parts were asked for.
  if (parts_.sim != nullptr) parts_.sim->Read(current_.sim);
  if (RotorService* rotor = (parts & kRotorPart) != 0 ? parts_.rotor : nullptr) {
    DriverSnapshot::Rotor& r = current_.rotor;
    if (read_position) {
      const RotorService::Position p = rotor->GetPosition();
      r.azimuth = p.azimuth;
      r.elevation = p.elevation;
      r.status = p.status;
    }
    // Fault also logs a change, so a publication can add a log line.
    r.fault = !rotor->Fault().ok();
    const RotorConfig& c = rotor->config();
    r.min_az = c.min_az;
    r.max_az = c.max_az;
    r.min_el = c.min_el;
    r.max_el = c.max_el;
    r.tracking = rotor->tracking();
    r.owner.Set(rotor->owner_view());
    const auto target = rotor->target();
    // Needed because 0/0 can be a real target as well as the filler for none.
    r.has_target = target.has_value();
    r.target_azimuth = target ? target->azimuth : 0;
    r.target_elevation = target ? target->elevation : 0;
  }
  // Leaves out the read-back below too, and its two driver calls.
  if ((parts & kRadioPart) == 0) return;
  if (RadioService* radio = parts_.radio) {
    DriverSnapshot::Radio& r = current_.radio;
    r.main_hz = radio->main_frequency();
    r.split_hz = radio->split_frequency();
    SetMode(r.main_mode, radio->main_mode());
    SetMode(r.split_mode, radio->split_mode());
    r.split = radio->split();
    r.tx_vfo.Set(radio->tx_vfo());
    r.fault = !radio->Fault().ok();
    r.receive_owner.Set(radio->owner_view(RadioSide::kReceive));
    r.transmit_owner.Set(radio->owner_view(RadioSide::kTransmit));
    r.transmit_hz = radio->transmit_frequency();
    SetMode(r.transmit_mode, radio->transmit_mode());
  }
  if (DriverPort* driver = parts_.read_back) {
    DriverSnapshot::Radio& r = current_.radio;
    // Zeroed first, so a value the driver does not write is published as 0.
    std::uint32_t rx_hz = 0, tx_hz = 0, rx_mode = 0, tx_mode = 0;
    driver->RadioMessage(RADIO_GET_FREQUENCY, reinterpret_cast<std::intptr_t>(&rx_hz),
                         reinterpret_cast<std::intptr_t>(&tx_hz), 0);
    driver->RadioMessage(RADIO_GET_MODE, reinterpret_cast<std::intptr_t>(&rx_mode),
                         reinterpret_cast<std::intptr_t>(&tx_mode), 0);
    r.sent_rx_hz = rx_hz;
    r.sent_tx_hz = tx_hz;
    r.sent_rx_mode = rx_mode;
    r.sent_tx_mode = tx_mode;
  }
}

}  // namespace zazo::zazod
