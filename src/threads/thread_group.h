#pragma once
// The threads of the run's pools (the workers of --jobs, the read-ahead
// helpers, the listing's status queries), all made one way: a small stack
// of the pool's choosing, and every signal blocked, so that a break always
// reaches the run's own thread, whose flag the pools read. Each is made
// through the pool's ThreadMaker, the one place where a test refuses a
// thread.

#include <pthread.h>

#include <cstddef>
#include <functional>
#include <vector>

// Makes one thread as pthread_create does: 0, or the errno value of the
// refusal (EAGAIN where the user's processes reach their limit, or no
// memory for a stack). Empty: pthread_create itself.
using ThreadMaker = std::function<int(pthread_t* thread,
                                      const pthread_attr_t* attr,
                                      void* (*start)(void*), void* arg)>;

// The stack of a thread that calls little but the file system (the
// read-ahead helpers, the listing's status queries): many of them fit a
// tight address space. The sanitizers' checks take more of it, and
// ThreadSanitizer keeps some 900 KiB of its own on a stack it is given.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr size_t SmallStackSize = 1024 * 1024;
constexpr size_t WorkerStackSize = 1024 * 1024;
#else
constexpr size_t SmallStackSize = 64 * 1024;
// The stack of a worker: the walk of a file keeps little on it.
constexpr size_t WorkerStackSize = 512 * 1024;
#endif

class ThreadGroup {
 public:
  // What each thread runs: body(context, its number from 0).
  using Body = void (*)(void* context, size_t index);

  ThreadGroup() = default;
  // The pool has told its threads to end: they are waited for.
  ~ThreadGroup() { Join(); }
  ThreadGroup(const ThreadGroup&) = delete;
  ThreadGroup& operator=(const ThreadGroup&) = delete;

  // Makes up to `count` threads running body(context, i), with a stack of
  // `stackSize` (the system's least where that is more, its default where
  // that size is refused: the thread still beats none). Stops at the first
  // refusal, a stack that cannot be mapped among them; returns how many
  // run. Once until the group's Join: a second call makes none. Throws
  // std::bad_alloc where memory for their bookkeeping runs out, before
  // any thread is made.
  size_t Start(const ThreadMaker& make, size_t stackSize, size_t count,
               Body body, void* context);
  // Waits for every thread to end, and forgets them. Their stacks are
  // the group's own, mapped at the start and unmapped here: the C library
  // would keep the stacks it maps for threads to come, and under a limit
  // of the address space the run that goes on without the threads needs
  // that memory back.
  void Join();
  size_t Size() const { return Threads.size(); }

 private:
  struct Seat {
    Body Run = nullptr;
    void* Context = nullptr;
    size_t Index = 0;
  };
  static void* Enter(void* seat);
  struct Stack {
    void* Base = nullptr;  // the guard page's start; null: the system's own
    size_t Size = 0;       // the guard page included
  };
  static Stack MapStack(size_t size);
  static void UnmapStack(const Stack& stack);

  // Reserved whole before the first thread is made, so that no seat moves
  // while a thread reads its own.
  std::vector<Seat> Seats;
  std::vector<pthread_t> Threads;
  std::vector<Stack> Stacks;  // one a thread
};
