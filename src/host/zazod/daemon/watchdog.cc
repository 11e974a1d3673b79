/*
 * Tests liveness by rounds on the driver loop's timer: each expiry checks the last round's
 * answers, posts a new probe to every loop and arms the timer again.
 */
#include "host/zazod/daemon/watchdog.h"

#include <utility>

namespace zazo::zazod {

Watchdog::Watchdog(boost::asio::io_context& driver_io, NetworkLoops& network,
                   std::function<void()> alive)
    : driver_io_(driver_io),
      network_(network),
      alive_(std::move(alive)),
      heartbeats_(1 + network.size()) {}

void Watchdog::Start(std::chrono::microseconds interval) {
  if (interval.count() <= 0) return;
  interval_ = interval;
  timer_ = std::make_unique<boost::asio::steady_timer>(driver_io_);
  Arm();
}

void Watchdog::Stop() {
  // Both steps are needed: cancel cannot call back a wait whose handler is already queued with
  // success, so the handler checks stopped_ too.
  stopped_ = true;
  if (timer_) timer_->cancel();
}

void Watchdog::Arm() {
  timer_->expires_after(interval_);
  timer_->async_wait([this](const boost::system::error_code& ec) {
    if (ec || stopped_) return;
    Round();
    Arm();
  });
}

void Watchdog::Round() {
  // Alive only if every loop ran the probe of the last round.
  if (heartbeats_.AllAnswered()) alive_();
  const std::uint64_t round = heartbeats_.NextRound();
  // Slot 0 is the driver loop's and network loop i answers in slot 1 + i, hence the 1 + size()
  // slots.
  boost::asio::post(driver_io_, [this, round] { heartbeats_.Answer(0, round); });
  for (std::size_t i = 0; i < network_.size(); ++i) {
    boost::asio::post(network_.loop(i), [this, i, round] { heartbeats_.Answer(1 + i, round); });
  }
}

}  // namespace zazo::zazod
