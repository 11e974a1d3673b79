#include "host/web/asio_modal_loop.h"

namespace zazo::web {

AsioModalLoop::~AsioModalLoop() {
  for (auto& [id, t] : timers_) t->timer.cancel();
}

bool AsioModalLoop::RunOne() {
  if (io_.stopped()) return false;
  // run_one returns 0 when the context is stopped or has run out of work;
  // either way nothing will ever come, and the modal caller must unwind.
  return io_.run_one() > 0;
}

std::uint32_t AsioModalLoop::StartTimer(std::uint32_t period_ms, std::function<void()> fire) {
  const std::uint32_t id = next_id_++;
  if (next_id_ == 0) next_id_ = 1;
  auto t = std::make_shared<Timer>(io_);
  t->period = std::chrono::milliseconds(period_ms);
  t->fire = std::move(fire);
  t->timer.expires_after(t->period);
  timers_[id] = t;
  Arm(id, t);
  return id;
}

void AsioModalLoop::Arm(std::uint32_t id, const std::shared_ptr<Timer>& t) {
  // The handler holds only a weak reference: a cancelled timer's pending
  // wait completes with nothing left to call.
  std::weak_ptr<Timer> weak = t;
  t->timer.async_wait([this, id, weak](const boost::system::error_code& ec) {
    const auto live = weak.lock();
    if (ec || !live) return;
    const auto it = timers_.find(id);
    if (it == timers_.end() || it->second != live) return;
    live->timer.expires_at(live->timer.expiry() + live->period);
    // A loop that fell far behind (a long blocking call) catches up once,
    // not with a burst of ticks.
    if (live->timer.expiry() < std::chrono::steady_clock::now()) {
      live->timer.expires_after(live->period);
    }
    Arm(id, live);
    live->fire();
  });
}

void AsioModalLoop::CancelTimer(std::uint32_t timer) {
  const auto it = timers_.find(timer);
  if (it == timers_.end()) return;
  it->second->timer.cancel();
  timers_.erase(it);
}

}  // namespace zazo::web
