#ifndef ZAZO_HOST_LINUX_TIMER_THREAD_H_
#define ZAZO_HOST_LINUX_TIMER_THREAD_H_

#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "host/linux/priority_inheriting_mutex.h"
#include "platform/clock.h"
#include "platform/interrupt_gate.h"
#include "platform/timer_service.h"

namespace zazo {

inline constexpr std::uint16_t TIMERR_NOERROR = 0;
inline constexpr std::uint16_t TIMERR_NOCANDO = 97;

// How the timer thread runs. It asks for SCHED_FIFO at kTickRealTimePriority
// (granted to root, to CAP_SYS_NICE, or under an RLIMIT_RTPRIO at least that
// high) and for a timer slack of 1 ns, so that the tick wakes on time with
// every core busy.
inline constexpr int kTickRealTimePriority = 10;  // low: below the kernel's own
struct TickPriority {
  bool asked = false;          // real time was asked for
  bool real_time = false;      // and granted
  int error = 0;               // why not: the error of the refused request
  int rtprio_limit = 0;        // RLIMIT_RTPRIO's soft limit when it was refused
  bool slack_set = false;      // timer slack is 1 ns
  bool gate_inherits = false;  // the gate inherits priority
};

// One line for the log: how the tick runs, and when not in real time, why.
std::string DescribeTickPriority(const TickPriority& p);

// How one callback was delivered, on the clock of TimerThread::NowMicros:
// when it fell due, when the timer thread, awake, found it due, and when it
// had the gate. The first gap is the wake-up (the kernel's timer, or the
// host taking the core away); the second is the wait for the gate's holder.
struct TimerDelivery {
  std::int64_t due_us = 0;
  std::int64_t found_us = 0;
  std::int64_t gated_us = 0;
};

// Tells a callback how it was delivered.
class TimerDeliveryTimes {
 public:
  virtual ~TimerDeliveryTimes() = default;
  // The callback running now; call only from inside a callback.
  virtual TimerDelivery running_delivery() const = 0;
};

// The real timer service, interrupt gate and clock of the Linux host: one
// thread on the steady clock delivers the callbacks of all timers, one at a
// time, never nested, each with the gate held.
//
// Guarantees:
// - The gate is a recursive, priority-inheriting lock: between Disable() and
//   Enable() on one thread no callback runs; a callback (which holds it) may
//   take it again; a thread holding it while the timer thread waits runs at
//   the timer thread's priority until it lets go.
// - The timer thread runs in real time where the process may (TickPriority);
//   priority() says how it runs, from the moment the constructor returns.
// - Nothing a normal thread holds can keep the timer thread waiting behind
//   the busy cores: its timer list is guarded by a priority-inheriting lock
//   too, and it sleeps on a futex that other threads wake without a lock
//   (a condition variable would make it take back a plain mutex on waking,
//   held perhaps by a preempted normal thread).
// - Once TimeKillEvent returns, that timer calls back no more: a callback
//   that was due but had not started is dropped, and a kill from another
//   thread waits for one already running to end. A kill from inside a
//   callback (of any timer, its own included) does not wait and cannot
//   deadlock; neither can a kill made while holding the gate.
// - TimeSetEvent returns 0 when kMaxLiveTimers timers are alive, when the
//   callback is null, or while set_refuse_timers(true) is in force.
// - A periodic timer that falls behind skips the periods it missed instead
//   of calling back in a burst. A delay of 0 counts as 1 ms.
// - A callback never comes before its due time. The thread sleeps until
//   shortly before it and watches the clock for the rest, so that a kernel
//   or host slow to wake a thread does not make the callback late.
// Nothing is allocated after construction. The object must not be destroyed
// from a callback, nor while a thread holds the gate.
class TimerThread : public TimerService,
                    public InterruptGate,
                    public Clock,
                    public TimerDeliveryTimes {
  using SteadyClock = std::chrono::steady_clock;
  using Lock = std::unique_lock<PriorityInheritingMutex>;

 public:
  static constexpr int kMaxLiveTimers = 16;

  // `real_time`: ask for the real-time priority (tests may run without).
  explicit TimerThread(bool real_time = true);
  ~TimerThread() override;
  TimerThread(const TimerThread&) = delete;
  TimerThread& operator=(const TimerThread&) = delete;

  // InterruptGate.
  void Disable() override;
  void Enable() override;
  bool HeldByCaller() const override;
  // Takes the gate only if no other thread holds it (nesting when the
  // caller does), without waiting; true: taken, Enable to let it go.
  bool TryDisable();

  // TimerService.
  std::uint16_t TimeBeginPeriod(std::uint16_t resolution_ms) override;
  std::uint16_t TimeEndPeriod(std::uint16_t resolution_ms) override;
  std::uint16_t TimeSetEvent(std::uint16_t delay_ms, std::uint16_t resolution_ms,
                             TimerCallback* callback, std::uint32_t user, TimerKind kind) override;
  void TimeKillEvent(std::uint16_t timer_id) override;

  // Clock: microseconds since construction.
  std::int64_t NowMicros() const override;

  TickPriority priority() const;

  // TimerDeliveryTimes.
  TimerDelivery running_delivery() const override { return running_delivery_; }

  // Test hooks and introspection.
  void set_refuse_timers(bool refuse);
  int live_timers() const;
  int period_depth() const;  // begins minus ends

  // Where the timer thread is, so that a test meets it at a chosen point
  // (a turn waiting for the gate, a callback running, a kill waiting for
  // it) instead of sleeping until it has probably got there.
  struct Progress {
    std::uint32_t turns = 0;    // due timers taken through the gate: called back, or dropped
    bool at_gate = false;       // a due timer's turn waits for the gate
    std::uint16_t calling = 0;  // the timer whose callback runs now, or 0
    int kills_waiting = 0;      // kills on other threads waiting for that callback to end
  };
  Progress progress() const;
  // Told on the timer thread each time it has let go of its timer list and
  // is about to sleep, before the sleep: a test makes a change from another
  // thread there, where a wake-up would find the thread not yet asleep.
  // Null: none. Set and cleared from any thread; a hook must outlive the
  // next sleep after it is cleared.
  class SleepHook {
   public:
    virtual ~SleepHook() = default;
    virtual void BeforeSleep() = 0;
  };
  void set_sleep_hook(SleepHook* hook) { sleep_hook_.store(hook, std::memory_order_release); }
  // Waits until `reached(progress)` holds, looked at after every change;
  // false if it still does not after `limit`. `reached` runs under the
  // timer list's lock: it must not call into this object.
  template <typename Reached>
  bool AwaitProgress(Reached reached,
                     std::chrono::milliseconds limit = std::chrono::seconds(10)) const {
    const SteadyClock::time_point deadline = SteadyClock::now() + limit;
    ProgressWaiter waiter(*this);
    for (;;) {
      std::uint32_t seen;
      {
        Lock lock(mu_);
        if (reached(ProgressLocked())) return true;
        seen = progress_.load(std::memory_order_acquire);
      }
      if (SteadyClock::now() >= deadline) return false;
      SleepOnProgress(seen, deadline);
    }
  }

 private:
  struct Timer {
    std::uint16_t id;
    std::chrono::milliseconds period;
    TimerCallback* callback;
    std::uint32_t user;
    TimerKind kind;
    SteadyClock::time_point due;
    bool fired;  // a one-shot that is being (or has been) delivered
  };

  void Run();
  void SetPriority();
  Timer* Find(std::uint16_t id);
  Timer* NextDue();
  void Erase(std::uint16_t id);
  // With mu_ held: the timers changed (or stop_ did); `lock` is released and
  // the timer thread woken to look again.
  void WakeTimerThread(Lock& lock);
  std::int64_t Micros(SteadyClock::time_point t) const;
  // With mu_ held: what progress() answers changed.
  void NoteProgress();
  Progress ProgressLocked() const;
  void SleepOnProgress(std::uint32_t seen, SteadyClock::time_point deadline) const;
  // Counts an AwaitProgress under way, so NoteProgress wakes only when one is.
  struct ProgressWaiter {
    explicit ProgressWaiter(const TimerThread& t) : timers(t) { timers.progress_waiters_++; }
    ~ProgressWaiter() { timers.progress_waiters_--; }
    const TimerThread& timers;
  };

  const SteadyClock::time_point start_ = SteadyClock::now();
  PriorityInheritingMutex gate_;
  std::atomic<std::thread::id> gate_owner_{};  // the gate's holder, or none
  int gate_depth_ = 0;                         // the holder's nesting; only it touches this
  // Futex words. The timer thread sleeps while `changes_` keeps the value it
  // read with mu_ held, until the next timer is due; killers sleep while
  // `deliveries_` does; the constructor, until `started_` is 1.
  std::atomic<std::uint32_t> changes_{0};     // bumped with mu_ held at every change
  std::atomic<std::uint32_t> deliveries_{0};  // bumped with mu_ held after each callback
  std::atomic<std::uint32_t> started_{0};     // the thread has set its priority
  // Bumped with mu_ held at every change of progress() (AwaitProgress).
  mutable std::atomic<std::uint32_t> progress_{0};
  mutable std::atomic<int> progress_waiters_{0};
  std::atomic<SleepHook*> sleep_hook_{nullptr};
  mutable PriorityInheritingMutex mu_;  // guards everything below
  std::vector<Timer> timers_;           // capacity kMaxLiveTimers, reserved up front
  std::uint16_t next_id_ = 1;
  std::uint16_t running_id_ = 0;    // the timer whose callback runs now, or 0
  TimerDelivery running_delivery_;  // its delivery; only the timer thread touches this
  bool at_gate_ = false;            // a due timer's turn waits for the gate
  int kills_waiting_ = 0;           // kills waiting for running_id_'s callback to end
  bool stop_ = false;
  bool refuse_ = false;
  int period_depth_ = 0;
  bool ask_real_time_;
  TickPriority priority_;
  std::thread::id thread_id_;
  std::thread thread_;  // last: starts once the rest is built
};

}  // namespace zazo

#endif  // ZAZO_HOST_LINUX_TIMER_THREAD_H_
