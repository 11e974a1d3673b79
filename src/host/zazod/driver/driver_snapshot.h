#ifndef ZAZO_HOST_ZAZOD_DRIVER_DRIVER_SNAPSHOT_H_
#define ZAZO_HOST_ZAZOD_DRIVER_DRIVER_SNAPSHOT_H_

#include <cstdint>
#include <cstring>
#include <string_view>

#include "host/zazod/driver/seqlock.h"

namespace zazo::zazod {

// A short name held in place, so the snapshot stays a plain value.
template <std::size_t N>
struct ShortText {
  char text[N] = {};
  void Set(std::string_view s) {
    const std::size_t n = s.size() < N - 1 ? s.size() : N - 1;
    if (n > 0) std::memcpy(text, s.data(), n);
    text[n] = '\0';
  }
  std::string_view view() const { return text; }
};

// What the driver last reported, as the read-only requests answer it: the
// driver thread publishes one after every driver call and after every tick
// (DriverSnapshotLock); network threads read it without waiting.
struct DriverSnapshot {
  struct Rotor {
    std::int16_t azimuth = 0;  // degrees, as ROTOR_GET_POSITION gives them
    std::int16_t elevation = 0;
    std::uint16_t status = 0;  // STALL_AZIM / STALL_ELEV
    bool tracking = false;
    bool has_target = false;  // the last target sent, until a stop
    std::int16_t target_azimuth = 0;
    std::int16_t target_elevation = 0;
    bool fault = false;   // nothing can move the rotor (RotorService::Fault)
    ShortText<64> owner;  // the connection tracking it under the owner rule; empty: none
    // The ranges P accepts and \dump_state advertises, as now calibrated.
    double min_az = 0;
    double max_az = 0;
    double min_el = 0;
    double max_el = 0;
  };
  struct Mode {
    bool set = false;
    ShortText<8> token;  // one of kModeTokens
    std::int32_t passband = 0;
  };
  // hamlib's view of the radios (RadioService), and what the driver last
  // sent them (RADIO_GET_FREQUENCY, RADIO_GET_MODE).
  struct Radio {
    std::uint32_t main_hz = 0;
    std::uint32_t split_hz = 0;  // as get_split_freq answers it
    Mode main_mode;
    Mode split_mode;  // as get_split_mode answers it
    bool split = false;
    ShortText<12> tx_vfo;
    ShortText<64> receive_owner;  // the connections owning each side; empty: none
    ShortText<64> transmit_owner;
    std::uint32_t transmit_hz = 0;  // what the transmitter is set to now
    Mode transmit_mode;
    std::uint32_t sent_rx_hz = 0;
    std::uint32_t sent_tx_hz = 0;
    std::uint32_t sent_rx_mode = 0;
    std::uint32_t sent_tx_mode = 0;
    bool fault = false;  // no byte can reach the radios (RadioService::Fault)
  };
  // The simulated board as the setup page shows it (with --board sim).
  struct Sim {
    struct Axis {
      double angle = 0;    // degrees, mechanical
      double heading = 0;  // azimuth: where it points, 0..360
      bool moving = false;
      std::int16_t trim = 0;  // output trim, thousandths off nominal
    };
    bool present = false;
    Axis azimuth;
    Axis elevation;
    int overruns[2] = {0, 0};  // each UART's
  };
  Rotor rotor;
  Radio radio;
  Sim sim;
  bool enabled = true;  // DRV_ENABLE in force
};

// The parts of the snapshot a piece of driver work may have changed: only
// those are read from the driver again when it is published.
enum DriverParts : unsigned {
  kRotorPart = 1u << 0,  // the rotor's position, status, target, ranges
  kRadioPart = 1u << 1,  // the radios, and what the driver last sent them
  kAllParts = kRotorPart | kRadioPart,
};

using DriverSnapshotLock = SeqLock<DriverSnapshot>;

}  // namespace zazo::zazod

#endif  // ZAZO_HOST_ZAZOD_DRIVER_DRIVER_SNAPSHOT_H_
