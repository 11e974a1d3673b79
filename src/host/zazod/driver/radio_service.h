#ifndef ZAZO_HOST_ZAZOD_DRIVER_RADIO_SERVICE_H_
#define ZAZO_HOST_ZAZOD_DRIVER_RADIO_SERVICE_H_

#include <cstdint>
#include <optional>
#include <string>

#include "host/common/logger.h"
#include "host/zazod/driver/driver_port.h"
#include "host/zazod/driver/radio_mode.h"
#include "platform/status.h"

namespace zazo::zazod {

// The radios as every rigctld session shares them, over RADIOMESSAGE.
//
// The receive side is hamlib's main frequency and mode (F, M), the transmit
// side its split frequency and mode (I, X). With split off the transmit side
// follows the main one, as in hamlib; with split on I and X set it.
//
// Nothing is sent that the client did not give: RADIO_SET_FREQUENCY carries
// both frequencies, so it goes out only once both sides have one (with split
// on and no I yet, an F is kept and answered RPRT 0, and sent with the first
// I). Before each frequency send the band request is derived from the two
// frequencies; when it differs from the bands open, RADIO_OPEN goes first
// and the modes in force are sent again after the frequency. A refused open
// is refused and logged, and changes nothing kept here. Modes go out as
// RADIO_SET_MODE once the radios are open; a side without a mode gets code
// 0, which selects no macro.
//
// Host loop only.
class RadioService {
 public:
  RadioService(DriverPort& driver, Logger& log) : driver_(driver), log_(log) {}

  // Preconditions for the frequency setters: `hz` lies in one of
  // kRadioBands. A frequency outside the bands is kInvalidArgument; a band
  // pair no radio slot serves, or a frequency the driver refuses, is
  // kUnavailable (logged here, with the reason).
  Status SetMainFrequency(std::uint32_t hz);
  Status SetSplitFrequency(std::uint32_t hz);
  Status SetMainMode(const RadioMode& mode);
  Status SetSplitMode(const RadioMode& mode);
  Status SetSplit(bool on, const std::string& tx_vfo);
  void SetVfo(const std::string& vfo) { vfo_ = vfo; }
  // RADIO_CLOSE if the radios are open; forgets every frequency and mode.
  void Close();

  std::uint32_t main_frequency() const { return state_.main_hz.value_or(0); }
  // What hamlib's get_split_freq and get_split_mode give: the split side
  // once set; before that the main side with split off, nothing (0, no
  // mode) with split on.
  std::uint32_t split_frequency() const;
  const std::optional<RadioMode>& main_mode() const { return state_.main_mode; }
  std::optional<RadioMode> split_mode() const;
  bool split() const { return state_.split; }
  const std::string& tx_vfo() const { return state_.tx_vfo; }
  const std::string& vfo() const { return vfo_; }
  std::uint16_t open_bands() const { return open_bands_; }

 private:
  struct State {
    std::optional<std::uint32_t> main_hz;
    std::optional<std::uint32_t> split_hz;
    std::optional<RadioMode> main_mode;
    std::optional<RadioMode> split_mode;
    bool split = false;
    std::string tx_vfo = "VFOA";
  };
  static std::optional<std::uint32_t> TxHz(const State& s) {
    return s.split ? s.split_hz : s.main_hz;
  }
  static const std::optional<RadioMode>& TxMode(const State& s) {
    return s.split ? s.split_mode : s.main_mode;
  }

  // Makes `next` the state in force, sending what changed. `force_freq`
  // sends the frequencies even if unchanged (a client's F or effective I).
  Status Commit(const State& next, bool force_freq);
  void SendModes(const State& s);

  DriverPort& driver_;
  Logger& log_;
  State state_;
  std::string vfo_ = "VFOA";
  std::uint16_t open_bands_ = 0;  // 0: not open
};

}  // namespace zazo::zazod

#endif  // ZAZO_HOST_ZAZOD_DRIVER_RADIO_SERVICE_H_
