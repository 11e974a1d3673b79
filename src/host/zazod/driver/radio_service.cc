#include "host/zazod/driver/radio_service.h"

#include <cstdio>

#include "host/common/radio_band.h"
#include "zazo/zazo.h"

namespace zazo::zazod {
namespace {

std::string Mhz(std::uint32_t hz) {
  char text[32];
  std::snprintf(text, sizeof text, "%u.%06u MHz", hz / 1000000, hz % 1000000);
  return text;
}

bool SameMode(const std::optional<RadioMode>& a, const std::optional<RadioMode>& b) {
  if (a.has_value() != b.has_value()) return false;
  return !a || (a->token == b->token && a->passband == b->passband);
}

}  // namespace

std::uint32_t RadioService::split_frequency() const {
  if (state_.split_hz) return *state_.split_hz;
  return state_.split ? 0 : state_.main_hz.value_or(0);
}

std::optional<RadioMode> RadioService::split_mode() const {
  if (state_.split_mode) return state_.split_mode;
  return state_.split ? std::nullopt : state_.main_mode;
}

Status RadioService::SetMainFrequency(std::uint32_t hz) {
  State next = state_;
  next.main_hz = hz;
  return Commit(next, true);
}

Status RadioService::SetSplitFrequency(std::uint32_t hz) {
  State next = state_;
  next.split_hz = hz;
  // With split off the transmitter follows the main frequency; the split
  // frequency waits for S 1.
  return Commit(next, next.split);
}

Status RadioService::SetMainMode(const RadioMode& mode) {
  State next = state_;
  next.main_mode = mode;
  return Commit(next, false);
}

Status RadioService::SetSplitMode(const RadioMode& mode) {
  State next = state_;
  next.split_mode = mode;
  return Commit(next, false);
}

Status RadioService::SetSplit(bool on, const std::string& tx_vfo) {
  State next = state_;
  next.split = on;
  next.tx_vfo = tx_vfo;
  return Commit(next, false);
}

Status RadioService::Commit(const State& next, bool force_freq) {
  std::optional<std::uint32_t> rx = next.main_hz;
  std::optional<std::uint32_t> tx = TxHz(next);
  bool freq_changed = rx != state_.main_hz || tx != TxHz(state_);
  bool opened = false;
  if (rx && tx && (force_freq || freq_changed)) {
    std::optional<RadioBand> rx_band = BandOf(*rx);
    std::optional<RadioBand> tx_band = BandOf(*tx);
    if (!rx_band || !tx_band) return Status::InvalidArgument("frequency outside the bands");
    std::uint16_t request = BandRequest(*rx_band, *tx_band);
    if (request != open_bands_) {
      std::int16_t r = driver_.RadioMessage(RADIO_OPEN, 0, 0, request);
      if (r != ZAZO_RESULT_OK) {
        open_bands_ = 0;
        std::string why = "radio: no radio slot serves receive " + Mhz(*rx) + " (" +
                          std::string(rx_band->name) + ") with transmit " + Mhz(*tx) + " (" +
                          std::string(tx_band->name) +
                          "): choose a radio and its bands in Setup (RADIO_OPEN result " +
                          std::to_string(r) + ")";
        log_.Line(Severity::kWarning, why);
        return Status::Error(StatusCode::kUnavailable, std::move(why));
      }
      open_bands_ = request;
      opened = true;
    }
    std::int16_t r = driver_.RadioMessage(RADIO_SET_FREQUENCY, static_cast<std::intptr_t>(*rx),
                                          static_cast<std::intptr_t>(*tx), 0);
    if (r != ZAZO_RESULT_OK) {
      std::string why = "radio: RADIO_SET_FREQUENCY result " + std::to_string(r);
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
  bool modes_changed =
      !SameMode(next.main_mode, state_.main_mode) || !SameMode(TxMode(next), TxMode(state_));
  state_ = next;
  if (open_bands_ != 0 && (opened || modes_changed)) SendModes(state_);
  return Status::Ok();
}

void RadioService::SendModes(const State& s) {
  const std::optional<RadioMode>& rx = s.main_mode;
  const std::optional<RadioMode>& tx = TxMode(s);
  if (!rx && !tx) return;
  // A side without a mode gets 0, which selects no macro on the radio.
  std::uint32_t rx_code = rx ? ModeCode(*rx) : 0;
  std::uint32_t tx_code = tx ? ModeCode(*tx) : 0;
  driver_.RadioMessage(RADIO_SET_MODE, static_cast<std::intptr_t>(rx_code),
                       static_cast<std::intptr_t>(tx_code), 0);
}

void RadioService::Close() {
  if (open_bands_ != 0) driver_.RadioMessage(RADIO_CLOSE, 0, 0, 0);
  open_bands_ = 0;
  State cleared;
  cleared.split = state_.split;
  cleared.tx_vfo = state_.tx_vfo;
  state_ = cleared;
}

}  // namespace zazo::zazod
