/*
 * Keeps two things for the radios: who may set each side, and what the clients have set.
 * CheckControl answers the first from the times of past tunings; the setters do not ask it
 * themselves. Each setter copies state_, changes the copy and passes it to Commit, which plans the
 * bands, opens them if they differ, sends the frequencies, and only then stores the copy and sends
 * the modes. So a refused frequency leaves state_ as it was. The open_ fields remember what the
 * board has open, which lets a repeated tuning cost one driver call.
 */
#include "host/zazod/driver/radio_service.h"

#include <cstdio>

#include "host/common/radio_band.h"
#include "zazo/zazo.h"

namespace zazo::zazod {
namespace {

// Six padded digits keep the fraction right: 145000500 gives "145.000500 MHz".
std::string Mhz(std::uint32_t hz) {
  char text[32];
  std::snprintf(text, sizeof text, "%u.%06u MHz", hz / 1000000, hz % 1000000);
  return text;
}

// "435.000000 MHz (430 MHz)"; the frequency lies in a band.
std::string MhzInBand(std::uint32_t hz) {
  const std::optional<RadioBand> band = BandOf(hz);
  return Mhz(hz) + " (" + std::string(band ? band->name : "no band") + ")";
}

// Tokens are compared as given: PKTUSB and USB differ here though both have the same driver code.
// Two unset modes are the same.
bool SameMode(const std::optional<RadioMode>& a, const std::optional<RadioMode>& b) {
  if (a.has_value() != b.has_value()) return false;
  return !a || (a->token == b->token && a->passband == b->passband);
}

}  // namespace

Status RadioService::Fault() {
  Status fault = fault_reader_ ? fault_reader_() : Status::Ok();
  // Logged on a change of message only, so a lasting fault gives one line however often this is
  // asked.
  if (fault.message() != fault_) {
    log_.Line(fault.ok() ? Severity::kNotice : Severity::kWarning,
              fault.ok() ? std::string("radio: the radios can be reached again")
                         : "radio: refusing every command: " + fault.message());
    fault_ = fault.message();
  }
  return fault;
}

void RadioService::NameSession(SessionId session, std::string name) {
  sessions_[session].name = std::move(name);
}

std::string RadioService::NameOf(SessionId session) const {
  const auto it = sessions_.find(session);
  return it != sessions_.end() && !it->second.name.empty()
             ? it->second.name
             : "connection " + std::to_string(session);
}

// refusals_[i] counts the sessions whose refused[i] is set. Flags and count must change together,
// or the early return would skip flags that are still set.
void RadioService::ForgetRefusals(RadioSide side) {
  const std::size_t i = static_cast<std::size_t>(side);
  if (refusals_[i] == 0) return;  // the common case, on every setting
  for (auto& [id, session] : sessions_) session.refused[i] = false;
  refusals_[i] = 0;
}

std::optional<SessionId> RadioService::Owner(const SideControl& c, Clock::time_point now) const {
  // Ownership lapses by time alone: nothing clears `owned` at that moment, it just stops counting
  // once last_at is more than kOwnerWindow old.
  if (shared_control_ || !c.owned || !c.last || now - c.last_at > kOwnerWindow) {
    return std::nullopt;
  }
  return c.last;
}

std::string RadioService::owner_name(RadioSide side) const {
  const std::optional<SessionId> owner = Owner(control_[static_cast<std::size_t>(side)], Now());
  return owner ? NameOf(*owner) : std::string();
}

// The view points into the session's name: use it before that session is renamed or ended. No text
// is built here, hence the fixed "a client" for a nameless one.
std::string_view RadioService::owner_view(RadioSide side) const {
  const std::optional<SessionId> owner = Owner(control_[static_cast<std::size_t>(side)], Now());
  if (!owner) return {};
  const auto it = sessions_.find(*owner);
  return it != sessions_.end() && !it->second.name.empty() ? std::string_view(it->second.name)
                                                           : std::string_view("a client");
}

void RadioService::ReleaseOwners() {
  for (RadioSide side : {RadioSide::kReceive, RadioSide::kTransmit}) {
    SideControl& c = control_[static_cast<std::size_t>(side)];
    if (c.owned && c.last) {
      log_.Line(Severity::kNotice,
                "radio: " + NameOf(*c.last) + " no longer owns its side: taken over from the page");
    }
    // With `last` gone too, the former owner needs two tunings within the window to own the side
    // again.
    c.owned = false;
    c.last.reset();
    ForgetRefusals(side);
  }
}

Status RadioService::CheckControl(SessionId session, RadioSide side, bool tunes) {
  SideControl& c = control_[static_cast<std::size_t>(side)];
  const Clock::time_point now = Now();
  const std::optional<SessionId> owner = Owner(c, now);
  const char* what = side == RadioSide::kReceive ? "receive" : "transmit";
  // A refusal leaves last and last_at alone, so a client that keeps trying neither takes the side
  // nor prolongs its owner's hold. It is logged once per session and side until the flags are
  // cleared, but counted every time.
  if (owner && *owner != session) {
    bool& refused = sessions_[session].refused[static_cast<std::size_t>(side)];
    if (!refused) {
      refused = true;
      ++refusals_[static_cast<std::size_t>(side)];
      log_.Line(Severity::kNotice, std::string("radio: refusing ") + what + " settings from " +
                                       NameOf(session) + ": " + NameOf(*owner) +
                                       " is tracking that side");
    }
    if (side_counts_ != nullptr) side_counts_[static_cast<int>(side)].refusals.Add();
    return Status::Error(StatusCode::kUnavailable,
                         NameOf(*owner) + " is tracking the " + what + " side");
  }
  // Nobody owns the side now, so the next refusal is news and is logged again.
  if (!owner) ForgetRefusals(side);
  if (!tunes) return Status::Ok();
  // A second frequency within the window from the one that tuned it last:
  // a tracker at work.
  const bool again = c.last == session && now - c.last_at <= kOwnerWindow;
  if (again && !c.owned && !shared_control_) {
    log_.Line(Severity::kNotice,
              std::string("radio: ") + NameOf(session) + " is tracking the " + what + " side");
  }
  c.owned = again;
  c.last = session;
  c.last_at = now;
  return Status::Ok();
}

void RadioService::EndSession(SessionId session) {
  for (SideControl& c : control_) {
    if (c.last == session) {
      c.last.reset();
      c.owned = false;
    }
  }
  const auto it = sessions_.find(session);
  if (it == sessions_.end()) return;
  // Takes this session's share out of the counts before its flags are erased with it.
  for (std::size_t i = 0; i < refusals_.size(); ++i) refusals_[i] -= it->second.refused[i] ? 1 : 0;
  sessions_.erase(it);
}

std::uint32_t RadioService::split_frequency() const {
  if (state_.split_hz) return *state_.split_hz;
  // 0 with split on tells that no split frequency is set yet; with split off the main one answers.
  return state_.split ? 0 : state_.main_hz.value_or(0);
}

std::optional<RadioMode> RadioService::split_mode() const {
  if (state_.split_mode) return state_.split_mode;
  return state_.split ? std::nullopt : state_.main_mode;
}

Status RadioService::Counted(RadioSide side, Status s) {
  if (!s.ok() && side_counts_ != nullptr) side_counts_[static_cast<int>(side)].refusals.Add();
  return s;
}

Status RadioService::SetMainFrequency(std::uint32_t hz) {
  State next = state_;
  next.main_hz = hz;
  // Forced: a client that sets the same frequency again has it sent again.
  return Counted(RadioSide::kReceive, Commit(next, true));
}

Status RadioService::SetSplitFrequency(std::uint32_t hz) {
  State next = state_;
  next.split_hz = hz;
  // With split off the transmitter follows the main frequency; the split
  // frequency waits for S 1.
  return Counted(RadioSide::kTransmit, Commit(next, next.split));
}

Status RadioService::SetMainMode(const RadioMode& mode) {
  State next = state_;
  next.main_mode = mode;
  return Counted(RadioSide::kReceive, Commit(next, false));
}

Status RadioService::SetSplitMode(const RadioMode& mode) {
  State next = state_;
  next.split_mode = mode;
  return Counted(RadioSide::kTransmit, Commit(next, false));
}

Status RadioService::SetTransmitFrequency(std::uint32_t hz) {
  State next = state_;
  next.split_hz = hz;
  // Lets the transmitter be tuned apart from the receive side without split; no setter clears it
  // again.
  next.tx_own = true;
  return Counted(RadioSide::kTransmit, Commit(next, true));
}

Status RadioService::SetTransmitMode(const RadioMode& mode) {
  State next = state_;
  next.split_mode = mode;
  next.tx_own = true;
  return Counted(RadioSide::kTransmit, Commit(next, false));
}

Status RadioService::SetSplit(bool on, const std::string& tx_vfo) {
  State next = state_;
  next.split = on;
  next.tx_vfo = tx_vfo;
  return Counted(RadioSide::kTransmit, Commit(next, false));
}

// Packs what PlanOpen's answer depends on besides the slots: the receive band's bit in the low
// byte, the transmit band's in the next, and whether the transmitter only follows. Bits 0x02 and
// 0x01 give 0x0102, or 0x10102 when it follows. The flag is needed because only a following
// transmitter may be left out, so the same bands can give another plan.
std::uint32_t RadioService::PlanKey(const State& next, std::uint32_t rx_hz, std::uint32_t tx_hz) {
  const std::optional<RadioBand> rx_band = BandOf(rx_hz);
  const std::optional<RadioBand> tx_band = BandOf(tx_hz);
  return (rx_band ? rx_band->bit : 0u) | (tx_band ? tx_band->bit << 8u : 0u) |
         (!next.split && !next.tx_own ? 0x10000u : 0u);
}

std::optional<RadioService::Request> RadioService::PlanOpen(const State& next, std::uint32_t rx_hz,
                                                            std::uint32_t tx_hz, std::string& why) {
  const std::optional<RadioBand> rx_band = BandOf(rx_hz);
  const std::optional<RadioBand> tx_band = BandOf(tx_hz);
  Request plan;
  // 0 Hz stands for a side that is not asked for.
  plan.rx = rx_hz != 0;
  plan.tx = tx_hz != 0;
  if ((plan.rx && !rx_band) || (plan.tx && !tx_band)) {
    why = "frequency outside the bands";
    return std::nullopt;
  }
  const std::uint16_t rx_bit = plan.rx ? rx_band->bit : 0;
  const std::uint16_t tx_bit = plan.tx ? static_cast<std::uint16_t>(tx_band->bit << 8) : 0;
  plan.bands = static_cast<std::uint16_t>(rx_bit | tx_bit);
  if (!slot_bands_) return plan;  // the board decides
  bool rx_served = false;
  bool tx_served = false;
  // The two sides may be served by different slots.
  for (std::uint16_t bands : slot_bands_()) {
    rx_served = rx_served || (bands & rx_bit) != 0;
    tx_served = tx_served || (bands & tx_bit) != 0;
  }
  // The transmitter only follows the receive side: a client that tunes a
  // receiver is served where nothing transmits on that band.
  const bool tx_follows = !next.split && !next.tx_own;
  if (plan.rx && plan.tx && rx_served && !tx_served && tx_follows) {
    log_.Line(Severity::kNotice, "radio: no radio slot transmits on " + std::string(tx_band->name) +
                                     ": tuning the receiver alone to " + Mhz(rx_hz));
    // Example: bit 0x02 on both sides asks for 0x0202; with a lone slot of 0x0002 the plan shrinks
    // to 0x0002.
    plan.tx = false;
    plan.bands = rx_bit;
    return plan;
  }
  if ((!plan.rx || rx_served) && (!plan.tx || tx_served)) return plan;
  std::string missing;
  if (plan.rx && !rx_served) missing = "receive " + MhzInBand(rx_hz);
  if (plan.tx && !tx_served) {
    if (!missing.empty()) missing += " with ";
    missing += "transmit " + MhzInBand(tx_hz);
  }
  why = "radio: no radio slot serves " + missing + ": choose a radio and its bands in Setup";
  log_.Line(Severity::kWarning, why);
  return std::nullopt;
}

Status RadioService::Commit(const State& next, bool force_freq) {
  std::optional<std::uint32_t> rx = next.main_hz;
  std::optional<std::uint32_t> tx = TxHz(next);
  bool freq_changed = rx != state_.main_hz || tx != TxHz(state_);
  bool opened = false;
  // The transmitter tuned on its own goes out alone while no receive
  // frequency is set, where the slots are known to tell what serves it.
  const bool tx_alone = !rx && tx && next.tx_own && slot_bands_;
  if (((rx && tx) || tx_alone) && (force_freq || freq_changed)) {
    // The bands open serve the same plan again: no need to read the slots
    // (which costs a read of the settings) or to open.
    const std::uint32_t key = PlanKey(next, rx.value_or(0), tx.value_or(0));
    std::optional<Request> plan;
    std::string why;
    // Changed slots are therefore noticed only once the key differs or open_bands_ is 0 again, as
    // after Close.
    if (open_bands_ != 0 && key == open_key_) {
      plan = Request{open_bands_, open_rx_, open_tx_};
    } else {
      plan = PlanOpen(next, rx.value_or(0), tx.value_or(0), why);
    }
    if (!plan) {
      // A frequency outside the bands is an error in the request; a band no slot serves depends on
      // the setup, hence another status code.
      const bool outside = (rx && !BandOf(*rx)) || (tx && !BandOf(*tx));
      return outside ? Status::InvalidArgument(std::move(why))
                     : Status::Error(StatusCode::kUnavailable, std::move(why));
    }
    // Equal band words mean equal directions, since one left out has a zero byte, so open_rx_ and
    // open_tx_ still hold when the open is skipped.
    if (plan->bands != open_bands_) {
      std::int16_t r = driver_.RadioMessage(RADIO_OPEN, 0, 0, plan->bands);
      // With one direction left out the board's open answers that it found
      // no radio for it; the other direction keeps the one it found.
      const bool one_direction = !plan->rx || !plan->tx;
      if (r != ZAZO_RESULT_OK && !(one_direction && r == ZAZO_RESULT_UNSUPPORTED)) {
        // Nothing counts as open after a refusal: the next tuning plans and opens afresh, and
        // Close sends no RADIO_CLOSE.
        open_bands_ = 0;
        const std::string asked = (plan->rx ? "receive " + MhzInBand(*rx) : std::string()) +
                                  (plan->rx && plan->tx ? " with " : "") +
                                  (plan->tx ? "transmit " + MhzInBand(*tx) : "");
        why = "radio: no radio slot serves " + asked +
              ": choose a radio and its bands in Setup (RADIO_OPEN result " + std::to_string(r) +
              ")";
        log_.Line(Severity::kWarning, why);
        return Status::Error(StatusCode::kUnavailable, std::move(why));
      }
      open_bands_ = plan->bands;
      open_rx_ = plan->rx;
      open_tx_ = plan->tx;
      opened = true;
    }
    // Stored also when the open was skipped: another key can lead to the same bands, and the
    // shortcut above must match it next time.
    open_key_ = key;
    // A side left out of the open gets 0, while its frequency is still kept in state_.
    const std::uint32_t rx_sent = open_rx_ ? rx.value_or(0) : 0;
    const std::uint32_t tx_sent = open_tx_ ? tx.value_or(0) : 0;
    std::int16_t r = driver_.RadioMessage(RADIO_SET_FREQUENCY, static_cast<std::intptr_t>(rx_sent),
                                          static_cast<std::intptr_t>(tx_sent), 0);
    if (r != ZAZO_RESULT_OK) {
      why = "radio: RADIO_SET_FREQUENCY result " + std::to_string(r);
      log_.Line(Severity::kWarning, why);
      return Status::Error(StatusCode::kUnavailable, std::move(why));
    }
  } else if (force_freq && rx && !tx) {
    log_.Line(Severity::kInfo, "radio: receive " + Mhz(*rx) +
                                   " kept until a transmit frequency is set (split on, no I yet)");
  } else if (force_freq && tx && !rx) {
    log_.Line(Severity::kInfo,
              "radio: transmit " + Mhz(*tx) + " kept until a receive frequency is set");
  }
  // Compared before state_ is overwritten, or no change would show.
  bool modes_changed =
      !SameMode(next.main_mode, state_.main_mode) || !SameMode(TxMode(next), TxMode(state_));
  state_ = next;
  // A new open gets the modes again even if they are unchanged, and after the frequencies.
  if (open_bands_ != 0 && (opened || modes_changed)) SendModes(state_);
  return Status::Ok();
}

void RadioService::SendModes(const State& s) {
  const std::optional<RadioMode>& rx = s.main_mode;
  const std::optional<RadioMode>& tx = TxMode(s);
  if (!rx && !tx) return;
  // A side without a mode gets 0, which selects no macro on the radio.
  std::uint32_t rx_code = rx && open_rx_ ? ModeCode(*rx) : 0;
  std::uint32_t tx_code = tx && open_tx_ ? ModeCode(*tx) : 0;
  if (rx_code == 0 && tx_code == 0) return;
  driver_.RadioMessage(RADIO_SET_MODE, static_cast<std::intptr_t>(rx_code),
                       static_cast<std::intptr_t>(tx_code), 0);
}

void RadioService::Close() {
  if (open_bands_ != 0) driver_.RadioMessage(RADIO_CLOSE, 0, 0, 0);
  open_bands_ = 0;
  open_key_ = 0;
  open_rx_ = open_tx_ = true;
  // Frequencies and modes are dropped, so a later open waits until clients set frequencies again;
  // the split setting and its VFO survive.
  State cleared;
  cleared.split = state_.split;
  cleared.tx_vfo = state_.tx_vfo;
  state_ = cleared;
}

}  // namespace zazo::zazod
