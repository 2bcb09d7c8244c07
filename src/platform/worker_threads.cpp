#include "platform/worker_threads.h"

#include <sched.h>
#include <signal.h>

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

template <typename MakeOne>
size_t StartEach(std::vector<pthread_t>& threads, size_t count,
                 void* const* args, MakeOne makeOne) {
  // A new thread takes the mask of the one that makes it; the run's own
  // mask comes back once they are made.
  threads.reserve(count);
  sigset_t all;
  sigset_t before;
  if (sigfillset(&all) != 0) return 0;
  if (pthread_sigmask(SIG_SETMASK, &all, &before) != 0) return 0;
  for (size_t i = 0; i < count; ++i) {
    pthread_t thread;
    if (makeOne(thread, args[i]) != 0) break;
    threads.push_back(thread);
  }
  // Restoring a mask that was just set cannot fail with valid arguments.
  static_cast<void>(pthread_sigmask(SIG_SETMASK, &before, nullptr));
  return threads.size();
}

}  // namespace

size_t StartThreads(std::vector<pthread_t>& threads, size_t count,
                    void* (*body)(void*), void* const* args) {
  return StartEach(threads, count, args, [&](pthread_t& thread, void* arg) {
    return StartThread(thread, body, arg);
  });
}

size_t StartThreads(DosServices& services, std::vector<pthread_t>& threads,
                    size_t count, void* (*body)(void*), void* const* args) {
  return StartEach(threads, count, args, [&](pthread_t& thread, void* arg) {
    return services.StartThread(thread, body, arg);
  });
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
