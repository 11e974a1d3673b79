#ifndef ZAZO_HOST_WEB_MODAL_LOOP_H_
#define ZAZO_HOST_WEB_MODAL_LOOP_H_

#include <cstdint>
#include <functional>

namespace zazo::web {

// The host loop as a modal dialog needs it: run one handler at a time on the
// calling thread (the nested message loop of DialogBox), and repeating
// timers whose callbacks run from that same loop. zazod's implementation is
// the Boost.Asio io_context (asio_modal_loop.h); tests script it.
//
// Threading: everything on the host thread, callbacks included.
class ModalLoop {
 public:
  virtual ~ModalLoop() = default;

  // Runs one ready handler, waiting for one when none is ready. Returns
  // false when the loop has stopped (the daemon is shutting down) and will
  // run nothing more; the caller must then unwind without waiting again.
  virtual bool RunOne() = 0;

  // Calls `fire` every `period_ms` milliseconds from RunOne until cancelled.
  // Returns a nonzero handle.
  virtual std::uint32_t StartTimer(std::uint32_t period_ms, std::function<void()> fire) = 0;
  // After this returns, `fire` of that timer is not called again. Unknown
  // handles are ignored.
  virtual void CancelTimer(std::uint32_t timer) = 0;
};

}  // namespace zazo::web

#endif  // ZAZO_HOST_WEB_MODAL_LOOP_H_
