#include "host/linux/timer_thread.h"

#include <linux/futex.h>
#include <pthread.h>
#include <sched.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <ctime>

#include "host/linux/thread_name.h"
#include "host/linux/thread_signals.h"
#include "platform/status.h"

namespace zazo {
namespace {

static_assert(sizeof(std::atomic<std::uint32_t>) == sizeof(std::uint32_t) &&
                  std::atomic<std::uint32_t>::is_always_lock_free,
              "a futex word must be a plain 32-bit word");

std::uint32_t* FutexWord(std::atomic<std::uint32_t>& word) {
  return reinterpret_cast<std::uint32_t*>(&word);
}

// Sleeps while `word` holds `seen`, until woken or, with a deadline, until
// the steady clock (CLOCK_MONOTONIC) reaches it. Returns at once when the
// word has already moved on; may also return early (a signal, a stray
// wake): callers look again.
void SleepWhile(std::atomic<std::uint32_t>& word, std::uint32_t seen,
                const std::chrono::steady_clock::time_point* deadline) {
  timespec until{};
  if (deadline != nullptr) {
    const auto ns =
        std::chrono::duration_cast<std::chrono::nanoseconds>(deadline->time_since_epoch()).count();
    until.tv_sec = static_cast<time_t>(ns / 1'000'000'000);
    until.tv_nsec = static_cast<long>(ns % 1'000'000'000);
  }
  // FUTEX_WAIT_BITSET takes an absolute CLOCK_MONOTONIC time, the clock of
  // std::chrono::steady_clock.
  ::syscall(SYS_futex, FutexWord(word), FUTEX_WAIT_BITSET_PRIVATE, seen,
            deadline != nullptr ? &until : nullptr, nullptr, FUTEX_BITSET_MATCH_ANY);
}

// How long before a timer falls due the timer thread stops sleeping and
// watches the clock instead. A sleeping thread is woken late: by the
// kernel's timer, on a virtual machine by the host's (tens of microseconds
// here, more while the host is busy, and by as much again as other threads
// on the core happen to be doing), while one that is awake sees the due
// time come. It costs the core at most this much per callback: 0.04% at the
// rotor's four ticks a second.
constexpr std::chrono::microseconds kWatchBeforeDue{100};

void CpuRelax() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#elif defined(__aarch64__)
  asm volatile("yield");
#endif
}

void WakeAll(std::atomic<std::uint32_t>& word) {
  ::syscall(SYS_futex, FutexWord(word), FUTEX_WAKE_PRIVATE, INT_MAX, nullptr, nullptr, 0);
}

}  // namespace

std::string DescribeTickPriority(const TickPriority& p) {
  std::string gate = p.gate_inherits ? "priority-inheriting gate" : "plain gate";
  std::string slack = p.slack_set ? ", timer slack 1 ns" : "";
  if (p.real_time) {
    return "tick runs at real-time priority (SCHED_FIFO " + std::to_string(kTickRealTimePriority) +
           slack + ", " + gate + ")";
  }
  if (!p.asked) return "tick runs at normal priority (real time not asked for" + slack + ")";
  std::string why;
  if (p.error == EPERM) {
    why =
        "the process may not use SCHED_FIFO: it needs root, CAP_SYS_NICE or an RLIMIT_RTPRIO of "
        "at least " +
        std::to_string(kTickRealTimePriority) + " (it is " + std::to_string(p.rtprio_limit) +
        "), and a real-time budget";
  } else {
    why = "SCHED_FIFO refused: " + ErrnoText(p.error);
  }
  return "tick runs at normal priority, so it may be late when the cores are busy: " + why;
}

TimerThread::TimerThread(bool real_time) : ask_real_time_(real_time) {
  timers_.reserve(kMaxLiveTimers);
  {
    // thread_id_ is set before the thread can look at it.
    std::lock_guard lock(mu_);
    thread_ = std::thread([this] { Run(); });
    thread_id_ = thread_.get_id();
  }
  // priority() is settled before the first timer can be set.
  while (started_.load(std::memory_order_acquire) == 0) SleepWhile(started_, 0, nullptr);
}

void TimerThread::SetPriority() {
  TickPriority p;
  p.asked = ask_real_time_;
  p.gate_inherits = gate_.inherits_priority();
  p.slack_set = ::prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL) == 0;
  if (ask_real_time_) {
    sched_param param{};
    param.sched_priority = kTickRealTimePriority;
    p.error = pthread_setschedparam(pthread_self(), SCHED_FIFO, &param);
    p.real_time = p.error == 0;
    if (!p.real_time) {
      rlimit limit{};
      if (::getrlimit(RLIMIT_RTPRIO, &limit) == 0)
        p.rtprio_limit = static_cast<int>(limit.rlim_cur);
    }
  }
  {
    std::lock_guard lock(mu_);
    priority_ = p;
  }
  started_.store(1, std::memory_order_release);
  WakeAll(started_);
}

TickPriority TimerThread::priority() const {
  std::lock_guard lock(mu_);
  return priority_;
}

TimerThread::~TimerThread() {
  Lock lock(mu_);
  stop_ = true;
  timers_.clear();
  WakeTimerThread(lock);
  thread_.join();
}

void TimerThread::WakeTimerThread(Lock& lock) {
  changes_.fetch_add(1, std::memory_order_release);
  lock.unlock();
  // The timer thread itself (a callback setting or killing a timer) is
  // awake already and looks again before it sleeps.
  if (std::this_thread::get_id() != thread_id_) WakeAll(changes_);
}

void TimerThread::Disable() {
  gate_.lock();
  if (gate_depth_++ == 0) gate_owner_.store(std::this_thread::get_id(), std::memory_order_relaxed);
}

bool TimerThread::TryDisable() {
  if (!gate_.try_lock()) return false;
  if (gate_depth_++ == 0) gate_owner_.store(std::this_thread::get_id(), std::memory_order_relaxed);
  return true;
}

void TimerThread::Enable() {
  if (--gate_depth_ == 0) gate_owner_.store(std::thread::id(), std::memory_order_relaxed);
  gate_.unlock();
}

// Only the holder ever stores its own id, so a thread that reads its own id
// here holds the gate, whatever other threads do meanwhile.
bool TimerThread::HeldByCaller() const {
  return gate_owner_.load(std::memory_order_relaxed) == std::this_thread::get_id();
}

std::uint16_t TimerThread::TimeBeginPeriod(std::uint16_t resolution_ms) {
  if (resolution_ms == 0) return TIMERR_NOCANDO;
  std::lock_guard lock(mu_);
  ++period_depth_;
  return TIMERR_NOERROR;
}

std::uint16_t TimerThread::TimeEndPeriod(std::uint16_t resolution_ms) {
  std::lock_guard lock(mu_);
  if (resolution_ms == 0 || period_depth_ == 0) return TIMERR_NOCANDO;
  --period_depth_;
  return TIMERR_NOERROR;
}

TimerThread::Timer* TimerThread::Find(std::uint16_t id) {
  for (Timer& t : timers_) {
    if (t.id == id) return &t;
  }
  return nullptr;
}

void TimerThread::Erase(std::uint16_t id) {
  std::erase_if(timers_, [id](const Timer& t) { return t.id == id; });
}

TimerThread::Timer* TimerThread::NextDue() {
  Timer* next = nullptr;
  for (Timer& t : timers_) {
    if (!t.fired && (next == nullptr || t.due < next->due)) next = &t;
  }
  return next;
}

std::uint16_t TimerThread::TimeSetEvent(std::uint16_t delay_ms, std::uint16_t,
                                        TimerCallback* callback, std::uint32_t user,
                                        TimerKind kind) {
  if (callback == nullptr) return 0;
  Lock lock(mu_);
  if (refuse_ || stop_ || static_cast<int>(timers_.size()) >= kMaxLiveTimers) return 0;
  // A fresh identifier: never 0, never one that is alive (a stale one kept
  // by the driver must not name a new timer).
  std::uint16_t id;
  do {
    id = next_id_++;
    if (next_id_ == 0) next_id_ = 1;
  } while (id == 0 || Find(id) != nullptr || id == running_id_);
  const std::chrono::milliseconds period(std::max<std::uint16_t>(delay_ms, 1));
  timers_.push_back({id, period, callback, user, kind, SteadyClock::now() + period, false});
  WakeTimerThread(lock);
  return id;
}

void TimerThread::TimeKillEvent(std::uint16_t timer_id) {
  if (timer_id == 0) return;
  Lock lock(mu_);
  Erase(timer_id);
  WakeTimerThread(lock);
  // A callback of this timer already under way on the timer thread must end
  // before we can promise it calls no more. From the timer thread itself (a
  // callback killing a timer) there is nothing to wait for. A caller holding
  // the gate cannot meet a running callback: callbacks run with the gate.
  if (std::this_thread::get_id() == thread_id_) return;
  lock.lock();
  if (running_id_ != timer_id) return;
  ++kills_waiting_;
  NoteProgress();
  while (running_id_ == timer_id) {
    // Read with mu_ held: the delivery under way bumps the word after this.
    const std::uint32_t seen = deliveries_.load(std::memory_order_acquire);
    lock.unlock();
    SleepWhile(deliveries_, seen, nullptr);
    lock.lock();
  }
  --kills_waiting_;
  NoteProgress();
}

std::int64_t TimerThread::Micros(SteadyClock::time_point t) const {
  return std::chrono::duration_cast<std::chrono::microseconds>(t - start_).count();
}

std::int64_t TimerThread::NowMicros() const { return Micros(SteadyClock::now()); }

void TimerThread::set_refuse_timers(bool refuse) {
  std::lock_guard lock(mu_);
  refuse_ = refuse;
}

int TimerThread::live_timers() const {
  std::lock_guard lock(mu_);
  return static_cast<int>(timers_.size());
}

int TimerThread::period_depth() const {
  std::lock_guard lock(mu_);
  return period_depth_;
}

TimerThread::Progress TimerThread::progress() const {
  std::lock_guard lock(mu_);
  return ProgressLocked();
}

TimerThread::Progress TimerThread::ProgressLocked() const {
  return {deliveries_.load(std::memory_order_relaxed), at_gate_, running_id_, kills_waiting_};
}

// A test hook on the tick's path: one atomic read when no test waits.
void TimerThread::NoteProgress() {
  progress_.fetch_add(1, std::memory_order_release);
  if (progress_waiters_.load() > 0) WakeAll(progress_);
}

void TimerThread::SleepOnProgress(std::uint32_t seen, SteadyClock::time_point deadline) const {
  SleepWhile(progress_, seen, &deadline);
}

void TimerThread::Run() {
  NameThisThread(kTickThreadName);
  BlockAllSignalsInThisThread();
  SetPriority();
  Lock lock(mu_);
  while (!stop_) {
    // Any change after this read moves the word, so the sleep below cannot
    // miss it.
    const std::uint32_t seen = changes_.load(std::memory_order_acquire);
    Timer* next = NextDue();
    const SteadyClock::time_point now = SteadyClock::now();
    if (next == nullptr || now < next->due) {
      if (next != nullptr && next->due - now <= kWatchBeforeDue) {
        // Awake and nearly due: watch the clock, and look again at once if
        // the timers change meanwhile.
        const SteadyClock::time_point due = next->due;
        lock.unlock();
        while (SteadyClock::now() < due && changes_.load(std::memory_order_acquire) == seen) {
          CpuRelax();
        }
        lock.lock();
        continue;
      }
      const SteadyClock::time_point wake = next != nullptr ? next->due - kWatchBeforeDue : now;
      lock.unlock();
      if (SleepHook* hook = sleep_hook_.load(std::memory_order_acquire)) hook->BeforeSleep();
      SleepWhile(changes_, seen, next != nullptr ? &wake : nullptr);
      lock.lock();
      continue;
    }
    const Timer due = *next;
    if (due.kind == TimerKind::kOneShot) {
      next->fired = true;
    } else {
      next->due += due.period;
      if (next->due <= now) next->due = now + due.period;
    }

    // Take the gate without holding our own lock, so that the host can kill
    // timers (and create them) while it holds the gate.
    at_gate_ = true;
    NoteProgress();
    lock.unlock();
    Disable();
    lock.lock();
    at_gate_ = false;
    // Killed while we waited for the gate: the kill has returned already, so
    // this callback must not happen.
    const bool alive = !stop_ && Find(due.id) != nullptr;
    if (alive) running_id_ = due.id;
    running_delivery_ = {Micros(due.due), Micros(now), NowMicros()};
    NoteProgress();
    lock.unlock();
    if (alive) due.callback->OnTimer(due.id, 0, due.user, 0, 0);
    Enable();
    lock.lock();
    running_id_ = 0;
    if (due.kind == TimerKind::kOneShot) {
      std::erase_if(timers_, [&](const Timer& t) { return t.id == due.id && t.fired; });
    }
    deliveries_.fetch_add(1, std::memory_order_release);
    NoteProgress();
    lock.unlock();
    WakeAll(deliveries_);
    lock.lock();
  }
}

}  // namespace zazo
