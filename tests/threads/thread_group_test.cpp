// The pools' threads: as many as the maker grants, each told its number,
// every signal blocked in each and the maker's own mask back afterwards.

#include "threads/thread_group.h"

#include <pthread.h>
#include <signal.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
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

}  // namespace
