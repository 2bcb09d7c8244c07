#include "threads/thread_group.h"

#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>

namespace {

int Make(const ThreadMaker& make, pthread_t& thread, const pthread_attr_t* attr,
         void* (*start)(void*), void* arg) {
  if (!make) return pthread_create(&thread, attr, start, arg);
  return make(&thread, attr, start, arg);
}

size_t PageSize() {
  long page = sysconf(_SC_PAGESIZE);
  return page > 0 ? static_cast<size_t>(page) : 4096;
}

// Whole pages, and at least the system's least.
size_t StackFor(size_t asked) {
  long least = sysconf(_SC_THREAD_STACK_MIN);
  size_t size = std::max<size_t>(asked, least > 0 ? static_cast<size_t>(least) : 0);
  const size_t page = PageSize();
  return (size + page - 1) / page * page;
}

}  // namespace

void* ThreadGroup::Enter(void* seat) {
  const Seat& mine = *static_cast<const Seat*>(seat);
  mine.Run(mine.Context, mine.Index);
  return nullptr;
}

// A guard page below the stack, as the system puts below its own: an
// overflow faults rather than writing over whatever is mapped next.
ThreadGroup::Stack ThreadGroup::MapStack(size_t size) {
  const size_t page = PageSize();
  Stack stack;
  stack.Size = page + size;
  void* base = mmap(nullptr, stack.Size, PROT_READ | PROT_WRITE,
                    MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (base == MAP_FAILED) return Stack{};
  stack.Base = base;
  if (mprotect(base, page, PROT_NONE) != 0) {
    UnmapStack(stack);
    return Stack{};
  }
  return stack;
}

// Unmapping a mapping of our own, whole, cannot fail.
void ThreadGroup::UnmapStack(const Stack& stack) {
  if (stack.Base != nullptr) static_cast<void>(munmap(stack.Base, stack.Size));
}

// A new thread takes the signal mask of the one that makes it; the run's
// own mask comes back once they are made.
size_t ThreadGroup::Start(const ThreadMaker& make, size_t stackSize,
                          size_t count, Body body, void* context) {
  if (!Seats.empty() || count == 0) return Threads.size();
  Seats.reserve(count);
  Threads.reserve(count);
  Stacks.reserve(count);
  pthread_attr_t attr;
  if (pthread_attr_init(&attr) != 0) return 0;
  const size_t size = StackFor(stackSize);
  const size_t page = PageSize();
  sigset_t all;
  sigset_t before;
  if (sigfillset(&all) == 0 &&
      pthread_sigmask(SIG_SETMASK, &all, &before) == 0) {
    for (size_t i = 0; i < count; ++i) {
      Seats.push_back(Seat{body, context, i});  // reserved: cannot throw
      Stack stack = MapStack(size);
      if (stack.Base == nullptr) break;
      const pthread_attr_t* use = &attr;
      if (pthread_attr_setstack(&attr, static_cast<char*>(stack.Base) + page,
                                size) != 0) {
        UnmapStack(stack);
        stack = Stack{};
        use = nullptr;
      }
      pthread_t thread;
      if (Make(make, thread, use, Enter, &Seats.back()) != 0) {
        UnmapStack(stack);
        break;
      }
      Threads.push_back(thread);  // reserved: cannot throw
      Stacks.push_back(stack);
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
  for (const Stack& stack : Stacks) UnmapStack(stack);
  Stacks.clear();
  Seats.clear();
}
