// Waits for another thread's work: a condition already true costs no
// sleep, a sleeper is woken by the tell of what it waits for, and one that
// gives up (a break) comes back without its condition.

#include "threads/wait_point.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace {

using std::chrono::hours;
using std::chrono::milliseconds;

TEST(WaitPoint, AConditionAlreadyTrueReturnsAtOnce) {
  WaitPoint point;
  std::atomic<bool> done{true};
  point.Wait(&done, [&] { return done.load(); }, hours(1));
}

// The waiter tells, as it is about to sleep, that it does (its give-up
// check comes right before each sleep, under the point's lock); only then
// is the condition made true and told. A lost wake-up would sleep for an
// hour.
TEST(WaitPoint, ASleeperIsWokenByTheTellOfItsThing) {
  for (int round = 0; round < 20; ++round) {
    WaitPoint point;
    std::atomic<bool> done{false};
    std::atomic<bool> asleep{false};
    std::atomic<int> other{0};
    std::thread waiter([&] {
      point.Wait(
          &done, [&] { return done.load(); }, milliseconds(0),
          [&] {
            asleep = true;
            return false;
          },
          hours(1));
    });
    while (!asleep) std::this_thread::yield();
    point.Tell(&other);  // another thing's tell wakes nobody, and harms nothing
    done = true;
    point.Tell(&done);
    waiter.join();
    EXPECT_TRUE(done);
  }
}

TEST(WaitPoint, ASleeperThatGivesUpComesBack) {
  WaitPoint point;
  std::atomic<bool> done{false};
  std::atomic<int> looks{0};
  point.Wait(
      &done, [&] { return done.load(); }, milliseconds(1),
      [&] { return ++looks == 3; }, milliseconds(1));
  EXPECT_FALSE(done);
  EXPECT_EQ(looks.load(), 3);
}

}  // namespace
