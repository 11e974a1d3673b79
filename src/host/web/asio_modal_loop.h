#ifndef ZAZO_HOST_WEB_ASIO_MODAL_LOOP_H_
#define ZAZO_HOST_WEB_ASIO_MODAL_LOOP_H_

#include <cstdint>
#include <map>
#include <memory>

#include "host/web/asio.h"
#include "host/web/modal_loop.h"

namespace zazo::web {

// The ModalLoop of zazod: RunOne is io_context::run_one on the host thread,
// timers are steady timers on the same io_context, re-armed from their
// previous expiry so that a 250 ms timer does not drift with the load.
class AsioModalLoop final : public ModalLoop {
 public:
  explicit AsioModalLoop(boost::asio::io_context& io) : io_(io) {}
  ~AsioModalLoop() override;
  AsioModalLoop(const AsioModalLoop&) = delete;
  AsioModalLoop& operator=(const AsioModalLoop&) = delete;

  bool RunOne() override;
  std::uint32_t StartTimer(std::uint32_t period_ms, std::function<void()> fire) override;
  void CancelTimer(std::uint32_t timer) override;

 private:
  struct Timer {
    explicit Timer(boost::asio::io_context& io) : timer(io) {}
    boost::asio::steady_timer timer;
    std::chrono::milliseconds period{0};
    std::function<void()> fire;
  };
  void Arm(std::uint32_t id, const std::shared_ptr<Timer>& t);

  boost::asio::io_context& io_;
  std::map<std::uint32_t, std::shared_ptr<Timer>> timers_;
  std::uint32_t next_id_ = 1;
};

}  // namespace zazo::web

#endif  // ZAZO_HOST_WEB_ASIO_MODAL_LOOP_H_
