#pragma once
// Where a thread waits for something another thread of its pool makes
// true: the run for a worker's file or for a chunk of a listing's
// statuses, a worker for room for its report. The waiter looks awake for
// a short while first, since a wake-up costs both sides a system call;
// then it sleeps, and only then must it be woken. The one who makes the
// condition true tells the point, and pays for a lock and a wake-up only
// while somebody sleeps there for that very thing.
//
// Every flag a condition reads is stored sequentially consistent: the
// waiter publishes that it sleeps before it reads the condition, the
// teller stores the condition before it reads whether anybody sleeps, so
// that one of the two always sees the other and no wake-up is lost.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <thread>

class WaitPoint {
 public:
  using Clock = std::chrono::steady_clock;

  // Returns once ready() holds, or once giveUp() does: looks again and
  // again for up to `awake`, giving the processor to any thread that waits
  // for one, then sleeps until told of `what`, looking at giveUp() every
  // `look` (never, where it is zero). Waiters that sleep at the same time
  // wait for the same `what`.
  template <typename Ready, typename GiveUp>
  void Wait(const void* what, Ready ready, Clock::duration awake,
            GiveUp giveUp, Clock::duration look);
  template <typename Ready>
  void Wait(const void* what, Ready ready, Clock::duration awake) {
    Wait(what, ready, awake, [] { return false; }, Clock::duration::zero());
  }

  // The condition of `what` has just been made true (or given up on).
  void Tell(const void* what) {
    if (Sleepers.load() == 0 || For.load() != what) return;
    // Taken and given back, so that a sleeper is either not yet looking at
    // its condition or asleep already when it is woken.
    { std::lock_guard<std::mutex> hold(Lock); }
    Woken.notify_all();
  }

 private:
  std::mutex Lock;
  std::condition_variable Woken;
  std::atomic<size_t> Sleepers{0};
  std::atomic<const void*> For{nullptr};
};

template <typename Ready, typename GiveUp>
void WaitPoint::Wait(const void* what, Ready ready, Clock::duration awake,
                     GiveUp giveUp, Clock::duration look) {
  const Clock::time_point start = Clock::now();
  while (!ready()) {
    if (Clock::now() - start > awake) break;
    std::this_thread::yield();
  }
  if (ready()) return;
  std::unique_lock<std::mutex> hold(Lock);
  For.store(what);
  ++Sleepers;
  while (!ready() && !giveUp()) {
    if (look == Clock::duration::zero()) {
      Woken.wait(hold);
    } else {
      Woken.wait_for(hold, look);
    }
  }
  --Sleepers;
}
