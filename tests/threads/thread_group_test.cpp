// The pools' threads: as many as the maker grants, each told its number,
// every signal blocked in each and the maker's own mask back afterwards.

#include "threads/thread_group.h"

#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <fstream>
#include <mutex>
#include <set>

namespace {

struct Seen {
  std::mutex Lock;
  std::set<size_t> Indexes;
  std::atomic<int> Unblocked{0};
};

void Record(void* context, size_t index) {
  Seen& seen = *static_cast<Seen*>(context);
  sigset_t now;
  pthread_sigmask(SIG_BLOCK, nullptr, &now);
  for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGPIPE, SIGUSR1, SIGCHLD}) {
    if (sigismember(&now, signal) != 1) ++seen.Unblocked;
  }
  std::lock_guard<std::mutex> hold(seen.Lock);
  seen.Indexes.insert(index);
}

TEST(ThreadGroup, MakesWhatTheMakerGrantsAndStopsAtItsFirstRefusal) {
  const struct {
    int Granted;  // threads the maker makes before it refuses; -1: all
    size_t Made;
  } cases[] = {{-1, 4}, {0, 0}, {1, 1}, {3, 3}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Granted);
    int left = c.Granted;
    size_t asked = 0;
    ThreadMaker make = [&](pthread_t* thread, const pthread_attr_t* attr,
                           void* (*start)(void*), void* arg) {
      ++asked;
      if (left == 0) return EAGAIN;
      if (left > 0) --left;
      return pthread_create(thread, attr, start, arg);
    };
    Seen seen;
    {
      ThreadGroup group;
      EXPECT_EQ(group.Start(make, SmallStackSize, 4, Record, &seen), c.Made);
      EXPECT_EQ(group.Size(), c.Made);
      EXPECT_EQ(group.Start(make, SmallStackSize, 4, Record, &seen), c.Made)
          << "a second start makes none";
    }
    EXPECT_EQ(asked, std::min<size_t>(c.Made + 1, 4));
    std::set<size_t> expected;
    for (size_t i = 0; i < c.Made; ++i) expected.insert(i);
    EXPECT_EQ(seen.Indexes, expected);
    EXPECT_EQ(seen.Unblocked.load(), 0);
  }
  sigset_t now;
  pthread_sigmask(SIG_BLOCK, nullptr, &now);
  EXPECT_EQ(sigismember(&now, SIGINT), 0) << "the maker's mask is its own again";
}

// The stack asked for, where the system allows it: far below its usual
// default, so that many threads fit a tight address space.
TEST(ThreadGroup, GivesEachThreadTheStackAsked) {
  size_t stack = 0;
  ThreadMaker make = [&](pthread_t* thread, const pthread_attr_t* attr,
                         void* (*start)(void*), void* arg) {
    if (attr != nullptr) pthread_attr_getstacksize(attr, &stack);
    return pthread_create(thread, attr, start, arg);
  };
  Seen seen;
  ThreadGroup group;
  ASSERT_EQ(group.Start(make, SmallStackSize, 1, Record, &seen), 1u);
  group.Join();
  EXPECT_GE(stack, SmallStackSize);
  EXPECT_LE(stack, size_t{1} << 20);
}

// The bytes of address space the process has mapped.
uint64_t MappedBytes() {
  std::ifstream statm("/proc/self/statm");
  uint64_t pages = 0;
  statm >> pages;
  return pages * static_cast<uint64_t>(sysconf(_SC_PAGESIZE));
}

struct Held {
  std::atomic<size_t> Entered{0};
  std::atomic<bool> Released{false};
};

// Allocates nothing, so that no arena of the C library's is what stays.
void HoldUntilReleased(void* context, size_t) {
  Held& held = *static_cast<Held*>(context);
  ++held.Entered;
  while (!held.Released.load()) sched_yield();
}

// A run that goes on without its threads under a limit of the address
// space needs their stacks back: after the join the process maps what it
// mapped before. The stacks are larger than the system's default, so that
// none can be one the C library kept from an earlier thread.
TEST(ThreadGroup, GivesItsStacksBackAtTheJoin) {
  if (access("/proc/self/statm", R_OK) != 0) GTEST_SKIP() << "no /proc";
  constexpr size_t Stack = 16u << 20;
  constexpr size_t Count = 2;
  Held held;
  ThreadGroup group;
  const uint64_t before = MappedBytes();
  ASSERT_EQ(group.Start(ThreadMaker(), Stack, Count, HoldUntilReleased, &held),
            Count);
  while (held.Entered.load() < Count) sched_yield();
  const uint64_t running = MappedBytes();
  held.Released = true;
  group.Join();
  const uint64_t after = MappedBytes();
  EXPECT_GE(running, before + Count * Stack) << "the stacks were mapped";
  EXPECT_LT(after, before + Stack) << "a stack stayed mapped";
}

}  // namespace
