#ifndef ZAZO_HOST_ZAZOD_DRIVER_RADIO_SERVICE_H_
#define ZAZO_HOST_ZAZOD_DRIVER_RADIO_SERVICE_H_

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "host/common/logger.h"
#include "host/common/session_id.h"
#include "host/zazod/driver/driver_port.h"
#include "host/zazod/driver/radio_mode.h"
#include "host/zazod/driver/radio_side.h"
#include "host/zazod/net/request_metrics.h"
#include "platform/status.h"

namespace zazo::zazod {

// The radios as every rigctld session shares them, over RADIOMESSAGE.
//
// The receive side is hamlib's main frequency and mode (F, M), the transmit
// side its split frequency and mode (I, X). With split off the transmit side
// follows the main one, as in hamlib; with split on I and X set it. The
// transmitter may also be tuned on its own (the transmit port's F and M, an
// uplink radio of its own): from then on it keeps its own frequency and
// mode whatever the split, until Close.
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
// One-direction stations: with the slots' bands known (set_slot_bands),
// a direction that no slot serves is left out of the band request when the
// client did not ask for it: the receive side tuned with split off (the
// transmitter only following it) on a station that cannot transmit there,
// or the transmitter tuned on its own before any receive frequency. The
// board's open then refuses (one direction has no radio, so it sends no
// Open macro) but keeps the radio it found for the other, which gets its
// frequency and mode; the direction left out gets 0 and no bytes. Where
// the client asked for both directions the board's rule stands: -9, with
// the direction no slot serves in the log.
//
// Owner rule (unless shared control): a connection that tunes one side
// twice within kOwnerWindow owns it while it keeps tuning it at least that
// often (a Doppler tracker tunes it every second); meanwhile every other
// connection's settings of that side (frequency, mode, split) are refused
// (CheckControl, logged once per connection and owner). The owner's departure, or its silence for
// kOwnerWindow, releases it.
//
// Host loop only.
class RadioService {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr std::chrono::seconds kOwnerWindow{10};

  RadioService(DriverPort& driver, Logger& log) : driver_(driver), log_(log) {}

  // Ok while the radios can be reached; else why no byte can reach them
  // (the board's ports were moved away from under the daemon): every
  // command is then refused instead of acknowledged.
  using FaultReader = std::function<Status()>;
  void set_fault_reader(FaultReader reader) { fault_reader_ = std::move(reader); }
  // What the fault reader says now; logs when that changes.
  Status Fault();
  // The Bands of the four radio slots as the driver's next open reads them.
  // Unset: the bands are not known here, and every open asks for both
  // directions.
  using SlotBands = std::array<std::uint16_t, 4>;
  void set_slot_bands(std::function<SlotBands()> reader) { slot_bands_ = std::move(reader); }
  // For the owner rule; steady_clock unless set (tests).
  void set_clock(std::function<Clock::time_point()> now) { now_ = std::move(now); }
  void set_shared_control(bool shared) { shared_control_ = shared; }
  // Where each side's refused settings are counted (two, by RadioSide):
  // another connection's that CheckControl refuses, and those the radios
  // cannot take (no slot serves the band, the driver refused).
  void set_side_counts(RadioSideCounts* sides) { side_counts_ = sides; }

  // The owner rule's view of the connections. `name` as in the log
  // ("rigctld 127.0.0.1:40112"); EndSession forgets the session.
  void NameSession(SessionId session, std::string name);
  // Ok when `session` may set `side` now; otherwise why not, logged the
  // first time. `tunes`: a frequency set, which counts towards tracking
  // (a mode or split set does not).
  Status CheckControl(SessionId session, RadioSide side, bool tunes);
  void EndSession(SessionId session);
  // Who owns a side now; empty when nobody does (or with shared control).
  std::string owner_name(RadioSide side) const;
  // The same without a copy (a session without a name is "a client"); valid
  // until the next call that changes the sessions.
  std::string_view owner_view(RadioSide side) const;
  // Ends both sides' ownership (the page's take-over): the next client to
  // tune a side twice owns it.
  void ReleaseOwners();

  // Preconditions for the frequency setters: `hz` lies in one of
  // kRadioBands. A frequency outside the bands is kInvalidArgument; a band
  // pair no radio slot serves, or a frequency the driver refuses, is
  // kUnavailable (logged here, with the reason).
  Status SetMainFrequency(std::uint32_t hz);
  Status SetSplitFrequency(std::uint32_t hz);
  Status SetMainMode(const RadioMode& mode);
  Status SetSplitMode(const RadioMode& mode);
  // The transmitter on its own: sets the split side's frequency or mode
  // and keeps the transmitter there whatever the split.
  Status SetTransmitFrequency(std::uint32_t hz);
  Status SetTransmitMode(const RadioMode& mode);
  Status SetSplit(bool on, const std::string& tx_vfo);
  // RADIO_CLOSE if the radios are open; forgets every frequency and mode.
  void Close();

  std::uint32_t main_frequency() const { return state_.main_hz.value_or(0); }
  // What hamlib's get_split_freq and get_split_mode give: the split side
  // once set; before that the main side with split off, nothing (0, no
  // mode) with split on.
  std::uint32_t split_frequency() const;
  const std::optional<RadioMode>& main_mode() const { return state_.main_mode; }
  std::optional<RadioMode> split_mode() const;
  // What the transmitter is set to now: the split side with split on or
  // once tuned on its own, else the main side.
  std::uint32_t transmit_frequency() const { return TxHz(state_).value_or(0); }
  const std::optional<RadioMode>& transmit_mode() const { return TxMode(state_); }
  bool split() const { return state_.split; }
  const std::string& tx_vfo() const { return state_.tx_vfo; }
  std::uint16_t open_bands() const { return open_bands_; }

 private:
  struct State {
    std::optional<std::uint32_t> main_hz;
    std::optional<std::uint32_t> split_hz;
    std::optional<RadioMode> main_mode;
    std::optional<RadioMode> split_mode;
    bool split = false;
    bool tx_own = false;  // the transmitter was tuned on its own
    std::string tx_vfo = "VFOA";
  };
  static std::optional<std::uint32_t> TxHz(const State& s) {
    return s.split || s.tx_own ? s.split_hz : s.main_hz;
  }
  static const std::optional<RadioMode>& TxMode(const State& s) {
    return s.split || s.tx_own ? s.split_mode : s.main_mode;
  }

  // Who set one side last, and whether it owns it.
  struct SideControl {
    std::optional<SessionId> last;
    Clock::time_point last_at{};
    bool owned = false;
  };
  // One session as the owner rule knows it; EndSession forgets it.
  struct Session {
    std::string name;               // as NameSession gave it; empty: "connection N"
    std::array<bool, 2> refused{};  // by RadioSide: told of that side's owner in force
  };
  // Every session may be told of `side`'s next owner again.
  void ForgetRefusals(RadioSide side);
  std::optional<SessionId> Owner(const SideControl& c, Clock::time_point now) const;
  std::string NameOf(SessionId session) const;
  Clock::time_point Now() const { return now_ ? now_() : Clock::now(); }

  // The band request for the frequencies of `next`, with the directions
  // no slot serves left out where the client did not ask for them;
  // why not (logged) when a direction asked for has no slot.
  struct Request {
    std::uint16_t bands = 0;
    bool rx = true;  // each direction in the request
    bool tx = true;
  };
  std::optional<Request> PlanOpen(const State& next, std::uint32_t rx_hz, std::uint32_t tx_hz,
                                  std::string& why);
  // What a plan depends on: the two bands and whether the transmitter
  // only follows.
  static std::uint32_t PlanKey(const State& next, std::uint32_t rx_hz, std::uint32_t tx_hz);

  // Makes `next` the state in force, sending what changed. `force_freq`
  // sends the frequencies even if unchanged (a client's F or effective I).
  Status Commit(const State& next, bool force_freq);
  void SendModes(const State& s);
  // `s`, counted as a refusal of `side` when it is not ok.
  Status Counted(RadioSide side, Status s);

  DriverPort& driver_;
  Logger& log_;
  FaultReader fault_reader_;
  std::string fault_;  // as last logged
  std::function<SlotBands()> slot_bands_;
  std::function<Clock::time_point()> now_;
  bool shared_control_ = false;
  RadioSideCounts* side_counts_ = nullptr;
  std::map<SessionId, Session> sessions_;
  std::array<std::size_t, 2> refusals_{};  // by RadioSide: sessions_ with refused set
  std::array<SideControl, 2> control_;     // by RadioSide
  bool open_rx_ = true;                    // the directions of the bands open
  bool open_tx_ = true;
  std::uint32_t open_key_ = 0;  // the PlanKey the bands open were planned for
  State state_;
  std::uint16_t open_bands_ = 0;  // 0: not open
};

}  // namespace zazo::zazod

#endif  // ZAZO_HOST_ZAZOD_DRIVER_RADIO_SERVICE_H_
