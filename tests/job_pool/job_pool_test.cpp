// The pool's one promise beyond running jobs: a caller that waits for a
// job runs the jobs handed and not yet taken itself, so that the threads
// and the caller are never more than asked for and a waiting caller never
// leaves a job waiting behind a busy thread. The interleaving is forced:
// the one thread is held inside the first job until the test lets it go.

#include "job_pool/job_pool.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <thread>

#include "support/refused_threads.h"

namespace {

struct Jobs {
  std::mutex Lock;
  std::condition_variable Changed;
  bool FirstStarted = false;
  bool FirstMayEnd = false;
  std::thread::id RanOn[3];

  static void Run(void* context, size_t slot) {
    Jobs& jobs = *static_cast<Jobs*>(context);
    std::unique_lock<std::mutex> hold(jobs.Lock);
    jobs.RanOn[slot] = std::this_thread::get_id();
    if (slot != 0) return;
    jobs.FirstStarted = true;
    jobs.Changed.notify_all();
    jobs.Changed.wait(hold, [&] { return jobs.FirstMayEnd; });
  }
};

TEST(JobPool, AWaiterRunsTheJobsNoThreadHasTaken) {
  Jobs jobs;
  auto pool = JobPool::Start(ThreadMaker{}, 1, 3, Jobs::Run, &jobs);
  ASSERT_NE(pool, nullptr);
  pool->Hand(0);
  {
    std::unique_lock<std::mutex> hold(jobs.Lock);
    jobs.Changed.wait(hold, [&] { return jobs.FirstStarted; });
  }
  // The thread is held in job 0: jobs 1 and 2 are the waiter's.
  pool->Hand(1);
  pool->Hand(2);
  pool->Wait(2);
  EXPECT_EQ(jobs.RanOn[1], std::this_thread::get_id());
  EXPECT_EQ(jobs.RanOn[2], std::this_thread::get_id());
  pool->Wait(1);
  {
    std::lock_guard<std::mutex> hold(jobs.Lock);
    jobs.FirstMayEnd = true;
  }
  jobs.Changed.notify_all();
  pool->Wait(0);
  EXPECT_NE(jobs.RanOn[0], std::this_thread::get_id());
  // The ring goes round: slot 0 again, once its job was waited for.
  jobs.RanOn[0] = std::thread::id{};
  pool->Hand(0);
  pool->Wait(0);
  EXPECT_NE(jobs.RanOn[0], std::thread::id{});
}

// The run's thread, running a job while it waits, takes the pool's memory
// back from inside it: the pool stops with that job still running, and
// every slot handed is still served, the stopped thread's job among them.
struct StopInside {
  JobPool* Pool = nullptr;
  Jobs Held;
  bool RanBefore[3] = {true, true, true};

  static void Run(void* context, size_t slot) {
    StopInside& inside = *static_cast<StopInside*>(context);
    if (slot != 1) return Jobs::Run(&inside.Held, slot);
    {
      std::lock_guard<std::mutex> hold(inside.Held.Lock);
      inside.Held.FirstMayEnd = true;
    }
    inside.Held.Changed.notify_all();
    inside.Pool->Stop();
    for (size_t i = 0; i < 3; ++i) inside.RanBefore[i] = inside.Pool->Ran(i);
  }
};

TEST(JobPool, StoppedFromInsideAJobTheWaiterRuns) {
  StopInside inside;
  auto pool = JobPool::Start(ThreadMaker{}, 1, 3, StopInside::Run, &inside);
  ASSERT_NE(pool, nullptr);
  inside.Pool = pool.get();
  pool->Hand(0);
  {
    std::unique_lock<std::mutex> hold(inside.Held.Lock);
    inside.Held.Changed.wait(hold, [&] { return inside.Held.FirstStarted; });
  }
  pool->Hand(1);
  pool->Wait(1);
  // Stopped inside job 1: the thread ended once job 0 had run; job 1 itself
  // was still running.
  EXPECT_TRUE(inside.RanBefore[0]);
  EXPECT_FALSE(inside.RanBefore[1]);
  EXPECT_TRUE(pool->Ran(1));
  pool->Wait(0);
  EXPECT_NE(inside.Held.RanOn[0], std::this_thread::get_id());
}

TEST(JobPool, NoThreadNoPool) {
  Jobs jobs;
  EXPECT_EQ(JobPool::Start(RefuseThread, 2, 4, Jobs::Run, &jobs), nullptr);
}

}  // namespace
