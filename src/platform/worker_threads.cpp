#include "platform/worker_threads.h"

#include <sched.h>
#include <signal.h>

namespace {

// A thread that cannot be given a small stack gets the system's default:
// the thread still beats none.
bool StartOne(pthread_t& thread, void* (*body)(void*), void* arg) {
  pthread_attr_t attr;
  if (pthread_attr_init(&attr) != 0) return false;
  bool sized = pthread_attr_setstacksize(&attr, WorkerStackSize) == 0;
  bool made = pthread_create(&thread, sized ? &attr : nullptr, body, arg) == 0;
  static_cast<void>(pthread_attr_destroy(&attr));
  return made;
}

}  // namespace

size_t StartThreads(std::vector<pthread_t>& threads, size_t count,
                    void* (*body)(void*), void* const* args) {
  // A new thread takes the mask of the one that makes it; the run's own
  // mask comes back once they are made.
  threads.reserve(count);
  sigset_t all;
  sigset_t before;
  if (sigfillset(&all) != 0) return 0;
  if (pthread_sigmask(SIG_SETMASK, &all, &before) != 0) return 0;
  for (size_t i = 0; i < count; ++i) {
    pthread_t thread;
    if (!StartOne(thread, body, args[i])) break;
    threads.push_back(thread);
  }
  // Restoring a mask that was just set cannot fail with valid arguments.
  static_cast<void>(pthread_sigmask(SIG_SETMASK, &before, nullptr));
  return threads.size();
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
