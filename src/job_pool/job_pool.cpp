/*
 * Hand counts jobs into a ring of slots, and the threads in Loop or a caller in Wait take them out
 * through RunNext, oldest first. The lock guards both counters and the slot states, but is
 * released while a job runs. Wait returns a finished slot to Idle.
 */
#include "job_pool/job_pool.h"

#include <new>

JobPool::JobPool(size_t slots, Job job, void* context)
    : Run(job), Context(context), States(slots, State::Idle) {}

std::unique_ptr<JobPool> JobPool::Start(const ThreadMaker& make, size_t threads,
                                            size_t slots, Job job, void* context) {
  std::unique_ptr<JobPool> pool;
  try {
    pool.reset(new JobPool(slots, job, context));
    if (pool->Group.Start(make, SmallStackSize, threads, Loop, pool.get()) == 0) {
      return nullptr;
    }
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
  return pool;
}

JobPool::~JobPool() { Stop(); }

void JobPool::Stop() {
  {
    std::unique_lock<std::mutex> hold(Lock);
    Stopping = true;
  }
  Work.notify_all();
  Group.Join();
}

bool JobPool::Ran(size_t slot) {
  std::lock_guard<std::mutex> hold(Lock);
  return States[slot] == State::Done || States[slot] == State::Idle;
}

void JobPool::RunNext(std::unique_lock<std::mutex>& hold) {
  // The slot follows from the count alone, so Hand must go round the ring in order: with 4 slots,
  // Taken at 5 picks slot 1.
  const size_t slot = Taken++ % States.size();
  States[slot] = State::Running;
  hold.unlock();
  Run(Context, slot);
  hold.lock();
  States[slot] = State::Done;
  Done.notify_all();
}

void JobPool::Loop(void* context, size_t) {
  JobPool& pool = *static_cast<JobPool*>(context);
  std::unique_lock<std::mutex> hold(pool.Lock);
  for (;;) {
    // The jobs handed are run before the end, so that none is left half.
    if (pool.Taken < pool.Handed) {
      pool.RunNext(hold);
    } else if (pool.Stopping) {
      return;
    } else {
      pool.Work.wait(hold);
    }
  }
}

void JobPool::Hand(size_t slot) {
  {
    std::lock_guard<std::mutex> hold(Lock);
    States[slot] = State::Handed;
    ++Handed;
  }
  Work.notify_one();
}

void JobPool::Wait(size_t slot) {
  std::unique_lock<std::mutex> hold(Lock);
  while (States[slot] != State::Done) {
    // The job run here may be an earlier slot's, so the state is tested again after each.
    if (Taken < Handed) {
      RunNext(hold);
    } else {
      Done.wait(hold);
    }
  }
  // Ran stays true for a slot already waited for.
  States[slot] = State::Idle;
}
