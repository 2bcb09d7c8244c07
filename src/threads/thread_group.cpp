#include "threads/thread_group.h"

#include <signal.h>
#include <unistd.h>

#include <algorithm>

namespace {

int Make(const ThreadMaker& make, pthread_t& thread, const pthread_attr_t* attr,
         void* (*start)(void*), void* arg) {
  if (!make) return pthread_create(&thread, attr, start, arg);
  return make(&thread, attr, start, arg);
}

size_t StackFor(size_t asked) {
  long least = sysconf(_SC_THREAD_STACK_MIN);
  return std::max<size_t>(asked, least > 0 ? static_cast<size_t>(least) : 0);
}

}  // namespace

void* ThreadGroup::Enter(void* seat) {
  const Seat& mine = *static_cast<const Seat*>(seat);
  mine.Run(mine.Context, mine.Index);
  return nullptr;
}

// A new thread takes the signal mask of the one that makes it; the run's
// own mask comes back once they are made.
size_t ThreadGroup::Start(const ThreadMaker& make, size_t stackSize,
                          size_t count, Body body, void* context) {
  if (!Seats.empty() || count == 0) return Threads.size();
  Seats.reserve(count);
  Threads.reserve(count);
  pthread_attr_t attr;
  if (pthread_attr_init(&attr) != 0) return 0;
  bool sized = pthread_attr_setstacksize(&attr, StackFor(stackSize)) == 0;
  sigset_t all;
  sigset_t before;
  if (sigfillset(&all) == 0 &&
      pthread_sigmask(SIG_SETMASK, &all, &before) == 0) {
    for (size_t i = 0; i < count; ++i) {
      Seats.push_back(Seat{body, context, i});  // reserved: cannot throw
      pthread_t thread;
      if (Make(make, thread, sized ? &attr : nullptr, Enter, &Seats.back()) != 0) {
        break;
      }
      Threads.push_back(thread);
    }
    // Restoring a mask that was just set cannot fail with valid arguments.
    static_cast<void>(pthread_sigmask(SIG_SETMASK, &before, nullptr));
  }
  static_cast<void>(pthread_attr_destroy(&attr));
  return Threads.size();
}

void ThreadGroup::Join() {
  // Joining a thread of our own that was never joined cannot fail.
  for (pthread_t thread : Threads) static_cast<void>(pthread_join(thread, nullptr));
  Threads.clear();
}
