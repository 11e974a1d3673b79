#ifndef ZAZO_HOST_WEB_PAGE_HOST_H_
#define ZAZO_HOST_WEB_PAGE_HOST_H_

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "host/web/client_message.h"
#include "platform/status.h"

namespace zazo::web {

// The settings the setup's dialogs edit, other than the radio slots: as the
// file holds them, or as the running driver does.
struct SettingsView {
  std::uint16_t port_base = 0;
  std::int16_t azim_skew = 0;
  std::int16_t elev_skew = 0;
  struct Line {
    std::int16_t baud = 0;
    std::int16_t parity = 0;
    std::int16_t data_bits = 0;
    std::int16_t stop_code = 0;
    bool operator==(const Line&) const = default;
  };
  std::array<Line, 2> serial{};  // Port A, Port B
  // The calibration points, in kCalibrationPointKeys' order.
  std::array<std::int16_t, 8> calibration{};
};

// The keys of SettingsView::calibration, in its order.
inline constexpr const char* kCalibrationPointKeys[8] = {"AzimDegLf", "AzimDecLf", "AzimDegRt",
                                                         "AzimDecRt", "ElevDegDn", "ElevDecDn",
                                                         "ElevDegUp", "ElevDecUp"};

// One setting whose running value differs from the saved one.
struct UnsavedChoice {
  std::string area;     // "calibration", "board", "serial" or "radios"
  std::string setting;  // "Port A line", "Radio 2", "Azimuth right end, reading" ...
  std::string running;  // UTF-8
  std::string saved;
};

// What the page shows about the driver, gathered by the daemon.
struct PageStatus {
  std::string driver_state;  // "enabled", "disabled", "not loaded", ...
  std::int16_t azimuth = 0;  // degrees, last tick
  std::int16_t elevation = 0;
  std::optional<std::int16_t> target_azimuth;  // last target set, if any
  std::optional<std::int16_t> target_elevation;
  std::uint16_t rotor_status = 0;  // STALL_AZIM / STALL_ELEV bits
  bool tracking = false;
  // Who owns the rotor and each radio side under the owner rule ("rotctld
  // 127.0.0.1:40112"); empty: nobody.
  std::string rotor_owner, receive_owner, transmit_owner;
  // The ranges targets may take (degrees), as the calibration sets them.
  double min_azimuth = -180, max_azimuth = 450;
  double min_elevation = 0, max_elevation = 180;
  struct Slot {
    std::string name;  // Windows ANSI, as the driver holds it
    std::int16_t port = 0;
    std::uint16_t bands = 0;
  };
  std::array<Slot, 4> slots{};  // as saved in zlmdrv.ini
  // As the running driver holds them (the presenter fills these in).
  std::array<Slot, 4> running{};
  // The other settings, as saved in zlmdrv.ini.
  SettingsView saved;
  // The last request each hamlib server refused, and from whom.
  struct Refusal {
    std::string server;  // "rotctld", "rigctld"
    std::string client;  // address:port
    std::string request;
    std::string reason;
    std::string time;  // "22:41:07"
    int code = 0;      // the RPRT code
  };
  std::vector<Refusal> refusals;
  // Where the running driver and zlmdrv.ini part (the presenter fills these in).
  std::vector<UnsavedChoice> unsaved;
  struct Selection {
    bool open = false;
    std::int16_t slot = -1;
    std::uint32_t frequency = 0;
    std::uint32_t mode = 0;
  };
  Selection transmit, receive;

  // The simulated board, when the daemon runs one.
  struct SimAxisView {
    double angle = 0;         // the axis's own angle (azimuth: from the left stop)
    double heading = 0;       // azimuth as a compass heading; elevation as angle
    std::int8_t turning = 0;  // manual control: -1, 0, +1
    std::int16_t trim = 0;    // output voltage trim, per mille off nominal
    bool moving = false;
  };
  bool simulated = false;
  SimAxisView sim_azimuth, sim_elevation;
  // Bytes written to Port A / Port B while the one before was still on the
  // wire (each cost that byte).
  int sim_overruns[2] = {0, 0};
};

// The daemon side of the page: everything the page asks of zazod.
//
// Threading: Status is called from the network threads and must never wait
// on a driver call (it reads what the driver thread last published);
// everything else runs on the driver thread.
class PageHost {
 public:
  virtual PageStatus Status() = 0;
  // Driver thread: brings what Status reads, of the state that only the
  // driver thread may touch, up to date. Called now and then, and after
  // every load of the driver.
  virtual void Refresh() = 0;
  // DRV_CONFIGURE with no owner window; runs the setup dialog modally (the
  // call returns when the setup has ended) and gives the driver's result.
  virtual std::int32_t Configure() = 0;
  // DRV_DISABLE then DRV_ENABLE, so new serial settings and calibration
  // take effect. Returns whether both succeeded.
  virtual bool Restart() = 0;
  // Whether the settings the driver wrote are all in the settings file; if
  // not, why (for example "cannot write PATH: Read-only file system").
  virtual zazo::Status SettingsSaved() = 0;
  // Closes the driver and loads it again with zlmdrv.ini as it is now, as
  // SIGHUP does, so every running choice that was never saved is gone.
  // Driver thread, never inside a driver call. Ok, or why it did not.
  // Driver thread: zlmdrv.ini may have changed under the driver (it was
  // loaded again): the next Refresh reads the saved settings again.
  virtual void SavedChanged() {}
  virtual zazo::Status RestoreSaved() {
    return zazo::Status::Error(zazo::StatusCode::kUnavailable, "this host cannot reload");
  }
  // The simulated controller; ignored on real hardware.
  virtual void SimTurn(SimAxis axis, std::int8_t direction) = 0;
  virtual void SimTrim(SimAxis axis, std::int8_t step) = 0;
  // Ends every owner's hold on the rotor and the radio sides: the rotor
  // stops (its tracking ends), and the next client to track owns it.
  virtual void TakeOver() = 0;

 protected:
  ~PageHost() = default;
};

}  // namespace zazo::web

#endif  // ZAZO_HOST_WEB_PAGE_HOST_H_
