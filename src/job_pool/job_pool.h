#pragma once
// A few threads that run jobs handed to them in a ring of slots, for a
// caller that hands the jobs out in order and takes their results back in
// the same order: the checks of one large file's images, the listings of
// the directories the walk takes ahead of their turn. It knows nothing
// of what a job does; the caller owns each slot's input and output, and
// touches a slot only while no thread runs its job. A caller that waits
// for a job runs jobs handed and not yet taken itself meanwhile, so that
// the threads and the caller together are never more than the caller asked
// for, and waiting never leaves a processor idle.

#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>
#include <vector>

#include "threads/thread_group.h"

class JobPool {
 public:
  // What a thread runs for a slot handed: job(context, slot). It must not
  // throw.
  using Job = void (*)(void* context, size_t slot);

  // Up to `threads` threads made by `make`, over `slots` slots; null where
  // not one thread could be made, or no memory for them was to be had.
  static std::unique_ptr<JobPool> Start(const ThreadMaker& make, size_t threads,
                                          size_t slots, Job job, void* context);
  // Waits for every job handed, then ends the threads.
  ~JobPool();
  // The same, keeping the pool: a waiter may be running a job meanwhile
  // (the run's thread, taking memory back from inside one), and Wait still
  // serves every slot handed. Every job handed has then been taken.
  void Stop();
  // Whether the job of `slot` has run, or was never handed.
  bool Ran(size_t slot);
  JobPool(const JobPool&) = delete;
  JobPool& operator=(const JobPool&) = delete;

  size_t Slots() const { return States.size(); }
  size_t Threads() const { return Group.Size(); }
  // The job of `slot`, the next of the ring, is ready to run.
  void Hand(size_t slot);
  // Returns once the job of `slot`, handed, has run.
  void Wait(size_t slot);

 private:
  enum class State { Idle, Handed, Running, Done };
  JobPool(size_t slots, Job job, void* context);
  static void Loop(void* pool, size_t index);
  // With the lock held: runs the next job handed, the lock let go meanwhile.
  void RunNext(std::unique_lock<std::mutex>& hold);

  Job Run;
  void* Context;
  std::mutex Lock;
  std::condition_variable Work;  // a job handed, or the end
  std::condition_variable Done;  // a job has run
  std::vector<State> States;
  size_t Handed = 0;  // jobs handed so far; the next one's slot follows
  size_t Taken = 0;   // of them, those a thread or a waiter took
  bool Stopping = false;
  ThreadGroup Group;  // last: its threads end before the rest goes
};
