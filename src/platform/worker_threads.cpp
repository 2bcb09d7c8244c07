#include "platform/worker_threads.h"

#include <sched.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>

#include "platform/dos_services.h"

// A thread that cannot be given a small stack gets the system's default:
// the thread still beats none.
int StartThread(pthread_t& thread, void* (*body)(void*), void* arg) {
  pthread_attr_t attr;
  int code = pthread_attr_init(&attr);
  if (code != 0) return code;
  bool sized = pthread_attr_setstacksize(&attr, WorkerStackSize) == 0;
  code = pthread_create(&thread, sized ? &attr : nullptr, body, arg);
  static_cast<void>(pthread_attr_destroy(&attr));
  return code;
}

namespace {

// makeOne(thread, i) makes the i-th thread. A new thread takes the mask of
// the one that makes it; the run's own mask comes back once they are made.
template <typename MakeOne>
size_t StartEach(std::vector<pthread_t>& threads, size_t count,
                 MakeOne makeOne) {
  threads.reserve(threads.size() + count);
  sigset_t all;
  sigset_t before;
  if (sigfillset(&all) != 0) return 0;
  if (pthread_sigmask(SIG_SETMASK, &all, &before) != 0) return 0;
  size_t made = 0;
  for (; made < count; ++made) {
    pthread_t thread;
    if (makeOne(thread, made) != 0) break;
    threads.push_back(thread);
  }
  // Restoring a mask that was just set cannot fail with valid arguments.
  static_cast<void>(pthread_sigmask(SIG_SETMASK, &before, nullptr));
  return made;
}

}  // namespace

size_t StartThreads(std::vector<pthread_t>& threads, size_t count,
                    void* (*body)(void*), void* const* args) {
  return StartEach(threads, count, [&](pthread_t& thread, size_t i) {
    return StartThread(thread, body, args[i]);
  });
}

size_t StartThreads(DosServices& services, std::vector<pthread_t>& threads,
                    size_t count, void* (*body)(void*), void* const* args) {
  return StartEach(threads, count, [&](pthread_t& thread, size_t i) {
    return services.StartThread(thread, body, args[i]);
  });
}

size_t StartSmallThreads(std::vector<pthread_t>& threads, size_t count,
                         MakeThreadCall make, void* (*body)(void*),
                         void* arg) {
  pthread_attr_t attr;
  if (pthread_attr_init(&attr) != 0) return 0;
  long least = sysconf(_SC_THREAD_STACK_MIN);
  size_t stack = std::max<size_t>(SmallStackSize,
                                  least > 0 ? static_cast<size_t>(least) : 0);
  size_t made = 0;
  if (pthread_attr_setstacksize(&attr, stack) == 0) {
    made = StartEach(threads, count, [&](pthread_t& thread, size_t) {
      return make(&thread, &attr, body, arg);
    });
  }
  static_cast<void>(pthread_attr_destroy(&attr));
  return made;
}

void JoinThreads(std::vector<pthread_t>& threads) {
  // Joining a thread of our own that was never joined cannot fail.
  for (pthread_t thread : threads) static_cast<void>(pthread_join(thread, nullptr));
  threads.clear();
}

size_t AvailableProcessors() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) != 0) return 1;
  int count = CPU_COUNT(&set);
  return count > 0 ? static_cast<size_t>(count) : 1;
}
