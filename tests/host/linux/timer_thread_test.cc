// The real timer thread, in real time but with short delays. No test
// asserts on how long anything took: waits have generous ceilings and only
// the order and the count of callbacks are checked. A test meets the timer
// thread where it wants it (a turn waiting for the gate, a callback running,
// a kill waiting for it) through AwaitProgress, never by sleeping until it
// has probably got there. Run under ThreadSanitizer (preset tsan), the plain
// counters below also prove mutual exclusion.
#include "host/linux/timer_thread.h"

#include <gtest/gtest.h>
#include <pthread.h>
#include <sched.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <deque>
#include <semaphore>
#include <thread>
#include <vector>

namespace zazo {
namespace {

using std::chrono::milliseconds;

// Sets itself done when called back.
struct Flag : TimerCallback {
  void OnTimer(std::uint16_t, std::uint16_t, std::uint32_t, std::uint32_t, std::uint32_t) override {
    done = true;
  }
  std::atomic<bool> done{false};
};

// Lets every timer that falls due within the next millisecond have its
// turn: a one-shot set now falls due after them, so once it has called
// back, theirs have run (or been dropped).
void LetDueTimersRun(TimerThread& timers) {
  Flag last;
  ASSERT_NE(timers.TimeSetEvent(1, 1, &last, 0, TimerKind::kOneShot), 0);
  ASSERT_TRUE(timers.AwaitProgress(
      [&](const TimerThread::Progress& p) { return last.done.load() && p.calling == 0; }));
}

// Counts its calls and checks that no two overlap and none runs while the
// host is inside its gate section.
struct Counter : TimerCallback {
  Counter(std::atomic<int>& inside, const std::atomic<bool>& host_in_section)
      : inside_(inside), host_in_section_(host_in_section) {}
  void OnTimer(std::uint16_t id, std::uint16_t message, std::uint32_t user, std::uint32_t dw1,
               std::uint32_t dw2) override {
    if (inside_.fetch_add(1) != 0) overlapped = true;
    if (host_in_section_.load()) ran_in_host_section = true;
    if (message != 0 || dw1 != 0 || dw2 != 0) bad_arguments = true;
    last_id = id;
    last_user = user;
    ++shared_plain_counter;  // a data race if two callbacks or the host overlap
    calls.fetch_add(1);
    inside_.fetch_sub(1);
  }
  std::atomic<int>& inside_;
  const std::atomic<bool>& host_in_section_;
  std::atomic<int> calls{0};
  std::atomic<bool> overlapped{false}, ran_in_host_section{false}, bad_arguments{false};
  std::atomic<std::uint16_t> last_id{0};
  std::atomic<std::uint32_t> last_user{0};
  static inline int shared_plain_counter = 0;
};

// The gate knows its holder: held inside every nesting level on the holding
// thread, never on another thread, and not after the last release.
TEST(TimerThread, TheGateKnowsWhetherTheCallerHoldsIt) {
  TimerThread timers(/*real_time=*/false);
  EXPECT_FALSE(timers.HeldByCaller());
  timers.Disable();
  timers.Disable();
  EXPECT_TRUE(timers.HeldByCaller());
  bool held_elsewhere = true;
  std::thread([&] { held_elsewhere = timers.HeldByCaller(); }).join();
  EXPECT_FALSE(held_elsewhere);
  timers.Enable();
  EXPECT_TRUE(timers.HeldByCaller());
  timers.Enable();
  EXPECT_FALSE(timers.HeldByCaller());

  struct HeldProbe : TimerCallback {
    explicit HeldProbe(const TimerThread& t) : timers(t) {}
    void OnTimer(std::uint16_t, std::uint16_t, std::uint32_t, std::uint32_t,
                 std::uint32_t) override {
      held = timers.HeldByCaller();
      done = true;
    }
    const TimerThread& timers;
    std::atomic<bool> held{false}, done{false};
  } probe(timers);
  ASSERT_NE(timers.TimeSetEvent(1, 1, &probe, 0, TimerKind::kOneShot), 0);
  ASSERT_TRUE(
      timers.AwaitProgress([&](const TimerThread::Progress&) { return probe.done.load(); }));
  EXPECT_TRUE(probe.held);  // callbacks run with the gate held
}

TEST(TimerThread, CallbacksOfAllTimersRunOneAtATimeAndNeverInsideTheGate) {
  std::atomic<int> inside{0};
  std::atomic<bool> host_in_section{false};
  TimerThread timers;
  Counter a(inside, host_in_section), b(inside, host_in_section), c(inside, host_in_section);
  const std::uint16_t ida = timers.TimeSetEvent(1, 1, &a, 10, TimerKind::kPeriodic);
  const std::uint16_t idb = timers.TimeSetEvent(2, 1, &b, 20, TimerKind::kPeriodic);
  const std::uint16_t idc = timers.TimeSetEvent(1, 1, &c, 30, TimerKind::kOneShot);
  ASSERT_NE(ida, 0);
  ASSERT_NE(idb, 0);
  ASSERT_NE(idc, 0);
  EXPECT_TRUE(ida != idb && idb != idc && ida != idc);
  for (int i = 0; i < 20; ++i) {
    timers.Disable();
    host_in_section = true;
    ++Counter::shared_plain_counter;
    // A callback falls due meanwhile and waits for the gate.
    ASSERT_TRUE(timers.AwaitProgress([](const TimerThread::Progress& p) { return p.at_gate; }));
    host_in_section = false;
    timers.Enable();
  }
  ASSERT_TRUE(timers.AwaitProgress(
      [&](const TimerThread::Progress&) { return a.calls > 5 && b.calls > 5 && c.calls == 1; }));
  timers.TimeKillEvent(ida);
  timers.TimeKillEvent(idb);
  for (Counter* x : {&a, &b, &c}) {
    EXPECT_FALSE(x->overlapped);
    EXPECT_FALSE(x->ran_in_host_section);
    EXPECT_FALSE(x->bad_arguments);
  }
  EXPECT_EQ(a.last_id, ida);
  EXPECT_EQ(a.last_user, 10u);
  EXPECT_EQ(b.last_user, 20u);
  EXPECT_EQ(c.last_id, idc);
  EXPECT_EQ(c.last_user, 30u);
  EXPECT_EQ(c.calls, 1);  // a one-shot calls back once
  EXPECT_EQ(timers.live_timers(), 0);
}

// Flags a callback that arrives after its kill returned. With `hold`, each
// call stays until a kill from another thread waits for it to end.
struct KillWatch : TimerCallback {
  explicit KillWatch(const TimerThread* hold = nullptr) : hold_(hold) {}
  void OnTimer(std::uint16_t, std::uint16_t, std::uint32_t, std::uint32_t, std::uint32_t) override {
    if (killed.load()) late = true;
    calls.fetch_add(1);
    if (hold_ != nullptr) {
      held_for_kill =
          hold_->AwaitProgress([](const TimerThread::Progress& p) { return p.kills_waiting > 0; });
    }
  }
  const TimerThread* hold_;
  std::atomic<bool> killed{false};
  std::atomic<bool> late{false};
  std::atomic<int> calls{0};
  std::atomic<bool> held_for_kill{false};
};

// A kill returns before, while or after the timer's turn: each case meets
// the timer thread at its point, for a periodic and a one-shot timer alike.
TEST(TimerThread, NoCallbackAfterKillReturnsWhereverTheKillMeetsTheTurn) {
  using Progress = TimerThread::Progress;
  enum class When {
    kAtOnce,          // as soon as set: mostly before it falls due
    kWaitingAtGate,   // its turn waits for the gate the host holds
    kDuringCallback,  // from another thread, while its callback runs
    kAfterACall,      // once it has called back
  };
  TimerThread timers;
  std::deque<KillWatch> watches;  // outlive the thread's last look at them
  for (When when :
       {When::kAtOnce, When::kWaitingAtGate, When::kDuringCallback, When::kAfterACall}) {
    for (TimerKind kind : {TimerKind::kPeriodic, TimerKind::kOneShot}) {
      SCOPED_TRACE(static_cast<int>(when) * 2 + (kind == TimerKind::kOneShot ? 1 : 0));
      KillWatch& w = watches.emplace_back(when == When::kDuringCallback ? &timers : nullptr);
      if (when == When::kWaitingAtGate) timers.Disable();
      const std::uint16_t id = timers.TimeSetEvent(1, 1, &w, 0, kind);
      ASSERT_NE(id, 0);
      switch (when) {
        case When::kAtOnce:
          break;
        case When::kWaitingAtGate:
          ASSERT_TRUE(timers.AwaitProgress([](const Progress& p) { return p.at_gate; }));
          break;
        case When::kDuringCallback:
          ASSERT_TRUE(timers.AwaitProgress([&](const Progress& p) { return p.calling == id; }));
          break;
        case When::kAfterACall:
          ASSERT_TRUE(timers.AwaitProgress(
              [&](const Progress& p) { return w.calls.load() > 0 && p.calling == 0; }));
          break;
      }
      timers.TimeKillEvent(id);
      w.killed = true;
      const int calls_at_kill = w.calls;
      if (when == When::kWaitingAtGate) timers.Enable();
      LetDueTimersRun(timers);
      EXPECT_FALSE(w.late);
      if (when == When::kWaitingAtGate) {
        EXPECT_EQ(w.calls, 0);  // the waiting turn was dropped
      }
      if (when == When::kDuringCallback) {
        EXPECT_TRUE(w.held_for_kill);  // the kill waited for the callback
        EXPECT_EQ(calls_at_kill, 1);
      }
      EXPECT_EQ(w.calls, calls_at_kill);
    }
  }
  EXPECT_EQ(timers.live_timers(), 0);
}

TEST(TimerThread, AKillWhileHoldingTheGateDropsACallbackWaitingForIt) {
  TimerThread timers;
  KillWatch w;
  timers.Disable();
  const std::uint16_t id = timers.TimeSetEvent(1, 1, &w, 0, TimerKind::kPeriodic);
  ASSERT_TRUE(timers.AwaitProgress([](const TimerThread::Progress& p) { return p.at_gate; }));
  const std::uint64_t turns = timers.progress().turns;
  timers.TimeKillEvent(id);  // must not wait for it
  w.killed = true;
  timers.Enable();
  // The waiting turn has ended, without a call.
  ASSERT_TRUE(
      timers.AwaitProgress([&](const TimerThread::Progress& p) { return p.turns > turns; }));
  EXPECT_EQ(w.calls, 0);
}

// Kills itself, or another timer, from inside its callback, and takes the
// gate again there (as the park tick does through SetRotorTarget).
struct SelfKiller : TimerCallback {
  explicit SelfKiller(TimerThread& t) : timers(t) {}
  void OnTimer(std::uint16_t id, std::uint16_t, std::uint32_t, std::uint32_t,
               std::uint32_t) override {
    timers.Disable();  // nested: the callback holds the gate already
    timers.Enable();
    timers.TimeKillEvent(other.load());
    timers.TimeKillEvent(id);
    calls.fetch_add(1);
  }
  TimerThread& timers;
  std::atomic<std::uint16_t> other{0};
  std::atomic<int> calls{0};
};

TEST(TimerThread, AKillFromInsideACallbackDoesNotDeadlockAndSticks) {
  TimerThread timers;
  SelfKiller killer(timers);
  KillWatch victim;
  const std::uint16_t victim_id = timers.TimeSetEvent(1000, 1, &victim, 0, TimerKind::kPeriodic);
  killer.other = victim_id;
  ASSERT_NE(timers.TimeSetEvent(1, 1, &killer, 0, TimerKind::kPeriodic), 0);
  ASSERT_TRUE(
      timers.AwaitProgress([&](const TimerThread::Progress&) { return killer.calls >= 1; }));
  LetDueTimersRun(timers);  // a killer that survived its kill would call again first
  EXPECT_EQ(killer.calls, 1);
  EXPECT_EQ(victim.calls, 0);
  EXPECT_EQ(timers.live_timers(), 0);
}

TEST(TimerThread, CreationCanBeRefusedAndThenReturnsZero) {
  TimerThread timers;
  KillWatch w;
  EXPECT_EQ(timers.TimeSetEvent(100, 50, nullptr, 0, TimerKind::kPeriodic), 0);
  timers.set_refuse_timers(true);
  EXPECT_EQ(timers.TimeSetEvent(100, 50, &w, 0, TimerKind::kPeriodic), 0);
  timers.set_refuse_timers(false);
  std::vector<std::uint16_t> ids;
  for (int i = 0; i < TimerThread::kMaxLiveTimers; ++i) {
    ids.push_back(timers.TimeSetEvent(60000, 50, &w, 0, TimerKind::kPeriodic));
    ASSERT_NE(ids.back(), 0);
  }
  EXPECT_EQ(timers.TimeSetEvent(60000, 50, &w, 0, TimerKind::kOneShot), 0);
  timers.TimeKillEvent(ids[3]);
  EXPECT_NE(timers.TimeSetEvent(60000, 50, &w, 0, TimerKind::kOneShot), 0);
  timers.TimeKillEvent(0);       // ignored
  timers.TimeKillEvent(ids[3]);  // already dead: ignored
  EXPECT_EQ(timers.live_timers(), TimerThread::kMaxLiveTimers);
}

TEST(TimerThread, PeriodRequestsAreCounted) {
  TimerThread timers;
  EXPECT_EQ(timers.TimeBeginPeriod(50), TIMERR_NOERROR);
  EXPECT_EQ(timers.TimeBeginPeriod(50), TIMERR_NOERROR);
  EXPECT_EQ(timers.period_depth(), 2);
  EXPECT_EQ(timers.TimeEndPeriod(50), TIMERR_NOERROR);
  EXPECT_EQ(timers.TimeEndPeriod(50), TIMERR_NOERROR);
  EXPECT_EQ(timers.TimeEndPeriod(50), TIMERR_NOCANDO);
  EXPECT_EQ(timers.TimeBeginPeriod(0), TIMERR_NOCANDO);
  EXPECT_EQ(timers.period_depth(), 0);
}

// The gate nests: its holder takes it again without waiting and holds it
// until the last Enable, and meanwhile no other thread gets it and no
// callback runs. Whether another thread can take it is asked without
// waiting (TryDisable), so every step is certain.
TEST(TimerThread, TheGateNestsOnOneThreadAndTheClockNeverGoesBack) {
  TimerThread timers;
  auto other_thread_takes_gate = [&timers] {
    bool taken = false;
    std::thread([&] {
      taken = timers.TryDisable();
      EXPECT_EQ(timers.HeldByCaller(), taken);
      if (taken) timers.Enable();
    }).join();
    return taken;
  };
  Flag called;
  timers.Disable();
  timers.Disable();
  EXPECT_TRUE(timers.HeldByCaller());
  ASSERT_NE(timers.TimeSetEvent(1, 1, &called, 0, TimerKind::kOneShot), 0);
  ASSERT_TRUE(timers.AwaitProgress([](const TimerThread::Progress& p) { return p.at_gate; }));
  EXPECT_FALSE(other_thread_takes_gate());
  EXPECT_TRUE(timers.TryDisable());  // the holder nests without waiting
  timers.Enable();
  timers.Enable();
  EXPECT_TRUE(timers.HeldByCaller());  // still held once
  EXPECT_FALSE(other_thread_takes_gate());
  EXPECT_FALSE(called.done.load());
  EXPECT_TRUE(timers.progress().at_gate);
  timers.Enable();
  EXPECT_FALSE(timers.HeldByCaller());
  ASSERT_TRUE(timers.AwaitProgress(
      [&](const TimerThread::Progress& p) { return called.done.load() && p.calling == 0; }));
  EXPECT_TRUE(other_thread_takes_gate());

  std::int64_t last = timers.NowMicros();
  for (int i = 0; i < 1000; ++i) {
    const std::int64_t now = timers.NowMicros();
    EXPECT_GE(now, last);
    last = now;
  }
  EXPECT_GE(last, 0);
}

// A timer set from another thread just as the timer thread has let go of
// its list, before it sleeps, is still called back: that thread's wake-up
// comes before the sleep, so the sleep itself must notice the change it
// has not looked at. The hook holds the timer thread at that point, with
// no timer left to wake it, while the test sets one.
TEST(TimerThread, ATimerSetJustBeforeTheThreadSleepsIsCalledBack) {
  struct HoldBeforeSleep : TimerThread::SleepHook {
    void BeforeSleep() override {
      if (!armed.exchange(false)) return;
      reached.release();
      released = go.try_acquire_for(std::chrono::seconds(10));
    }
    std::atomic<bool> armed{false};
    std::binary_semaphore reached{0};
    std::binary_semaphore go{0};
    bool released = false;
  };
  // Arms the hook from the callback, so that it holds the sleep that
  // follows this timer's delivery: the thread then has no timer at all.
  struct Arm : TimerCallback {
    explicit Arm(HoldBeforeSleep& h) : hook(h) {}
    void OnTimer(std::uint16_t, std::uint16_t, std::uint32_t, std::uint32_t,
                 std::uint32_t) override {
      hook.armed.store(true);
    }
    HoldBeforeSleep& hook;
  };
  HoldBeforeSleep hook;
  Arm arm(hook);
  Flag late;
  TimerThread timers(false);
  timers.set_sleep_hook(&hook);
  ASSERT_NE(timers.TimeSetEvent(1, 1, &arm, 0, TimerKind::kOneShot), 0);
  ASSERT_TRUE(hook.reached.try_acquire_for(std::chrono::seconds(10)));
  ASSERT_NE(timers.TimeSetEvent(1, 1, &late, 0, TimerKind::kOneShot), 0);
  hook.go.release();
  EXPECT_TRUE(timers.AwaitProgress([&](const TimerThread::Progress&) { return late.done.load(); },
                                   std::chrono::seconds(5)))
      << "the timer set before the sleep was never called back";
  timers.set_sleep_hook(nullptr);
  EXPECT_TRUE(hook.released);
}

// A callback learns how it was delivered: due when its delay had passed,
// found due before it waited for the gate, and the gate had only once the
// host let go of it.
TEST(TimerThread, ACallbackSeesWhenItFellDueWasFoundDueAndHadTheGate) {
  struct Seen : TimerCallback {
    explicit Seen(const TimerThread& t) : timers(t) {}
    void OnTimer(std::uint16_t, std::uint16_t, std::uint32_t, std::uint32_t,
                 std::uint32_t) override {
      delivery = timers.running_delivery();
      at_us = timers.NowMicros();
      called.store(true);
    }
    const TimerThread& timers;
    TimerDelivery delivery;
    std::int64_t at_us = 0;
    std::atomic<bool> called{false};
  };
  TimerThread timers;
  Seen seen(timers);
  timers.Disable();
  const std::int64_t set_us = timers.NowMicros();
  ASSERT_NE(timers.TimeSetEvent(1, 1, &seen, 0, TimerKind::kOneShot), 0);
  ASSERT_TRUE(timers.AwaitProgress([](const TimerThread::Progress& p) { return p.at_gate; }));
  const std::int64_t released_us = timers.NowMicros();
  timers.Enable();
  ASSERT_TRUE(timers.AwaitProgress(
      [&](const TimerThread::Progress& p) { return seen.called.load() && p.calling == 0; }));
  const TimerDelivery& d = seen.delivery;
  EXPECT_GE(d.due_us, set_us + 1'000);
  EXPECT_LE(d.due_us, d.found_us);
  EXPECT_LE(d.found_us, released_us);
  EXPECT_GE(d.gated_us, released_us);
  EXPECT_LE(d.gated_us, seen.at_us);
}

// The callbacks run at the scheduling the timer thread reports: SCHED_FIFO
// where the process may (root or CAP_SYS_NICE here, or an RLIMIT_RTPRIO),
// else normal with the reason; normal when real time is not asked for.
TEST(TimerThread, CallbacksRunAtTheReportedPriority) {
  struct Policy : TimerCallback {
    void OnTimer(std::uint16_t, std::uint16_t, std::uint32_t, std::uint32_t,
                 std::uint32_t) override {
      sched_param param{};
      int p = -1;
      pthread_getschedparam(pthread_self(), &p, &param);
      priority.store(param.sched_priority);
      policy.store(p);
    }
    std::atomic<int> policy{-1};
    std::atomic<int> priority{-1};
  };
  for (const bool ask : {true, false}) {
    SCOPED_TRACE(ask);
    TimerThread timers(ask);
    const TickPriority reported = timers.priority();
    EXPECT_EQ(reported.asked, ask);
    EXPECT_TRUE(reported.gate_inherits);
    EXPECT_TRUE(reported.slack_set);
    EXPECT_TRUE(ask || !reported.real_time);
    Policy policy;
    ASSERT_NE(timers.TimeSetEvent(1, 1, &policy, 0, TimerKind::kOneShot), 0);
    ASSERT_TRUE(timers.AwaitProgress(
        [&](const TimerThread::Progress&) { return policy.policy.load() != -1; }));
    EXPECT_EQ(policy.policy.load(), reported.real_time ? SCHED_FIFO : SCHED_OTHER);
    if (reported.real_time) {
      EXPECT_EQ(policy.priority.load(), kTickRealTimePriority);
    }
    const std::string line = DescribeTickPriority(reported);
    EXPECT_NE(line.find(reported.real_time ? "SCHED_FIFO 10" : "normal priority"),
              std::string::npos)
        << line;
  }
}

TEST(TimerThread, DescribesWhyTheTickIsNotRealTime) {
  const struct {
    TickPriority p;
    const char* says;
  } cases[] = {
      {{true, true, 0, 0, true, true},
       "real-time priority (SCHED_FIFO 10, timer slack 1 ns, "
       "priority-inheriting gate)"},
      {{true, false, EPERM, 0, true, true},
       "CAP_SYS_NICE or an RLIMIT_RTPRIO of at least 10 (it "
       "is 0)"},
      {{true, false, EINVAL, 0, true, true}, "SCHED_FIFO refused: Invalid argument"},
      {{false, false, 0, 0, true, true}, "normal priority (real time not asked for"},
  };
  for (const auto& c : cases) {
    EXPECT_NE(DescribeTickPriority(c.p).find(c.says), std::string::npos)
        << DescribeTickPriority(c.p);
  }
}

// Whether another thread can take the lock is asked without waiting, so
// each step is certain: held at any depth, it is nobody else's.
TEST(PriorityInheritingMutex, NestsOnOneThreadAndExcludesOthers) {
  PriorityInheritingMutex gate;
  EXPECT_TRUE(gate.inherits_priority());
  auto other_thread_takes_it = [&gate] {
    bool taken = false;
    std::thread([&] {
      taken = gate.try_lock();
      if (taken) gate.unlock();
    }).join();
    return taken;
  };
  EXPECT_TRUE(other_thread_takes_it());
  gate.lock();
  EXPECT_FALSE(other_thread_takes_it());
  gate.lock();
  EXPECT_TRUE(gate.try_lock());  // the holder nests without waiting
  gate.unlock();
  gate.unlock();
  EXPECT_FALSE(other_thread_takes_it());  // still held once
  // A thread waiting in lock() gets it once the last unlock comes.
  std::atomic<bool> other_in{false};
  std::thread other([&] {
    gate.lock();
    other_in = true;
    gate.unlock();
  });
  gate.unlock();
  other.join();
  EXPECT_TRUE(other_in.load());
  EXPECT_TRUE(other_thread_takes_it());
}

}  // namespace
}  // namespace zazo
