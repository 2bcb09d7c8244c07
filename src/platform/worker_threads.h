#pragma once
// Threads for the workers that report files ahead of their turn: small
// stacks, every signal blocked, so that a break always reaches the run's
// own thread, whose flag the workers read.

#include <pthread.h>

#include <cstddef>
#include <vector>

class DosServices;

// The stack of a worker: the walk of a file keeps little on it.
constexpr size_t WorkerStackSize = 512 * 1024;

// One thread running body(arg) with a stack of WorkerStackSize, or the
// system's default where that size is refused; it takes the signal mask of
// the thread that makes it. 0 or the errno value of the refusal.
// With ownDescriptors, where the system gives a thread a table of
// descriptors of its own (Linux), the thread opens and closes files
// without waiting on the lock of the process's table, which the other
// threads take for every open and close: its table starts as a copy of the
// process's, so what was open then stays open for it until it ends, and
// what it opens is its own. For threads that open, read and close their
// files themselves.
[[nodiscard]] int StartThread(pthread_t& thread, void* (*body)(void*),
                              void* arg, bool ownDescriptors = false);

// Starts up to `count` threads, the i-th running body(args[i]), every
// signal blocked in each. Returns how many were made: fewer when one is
// refused, and every one made is in `threads` for JoinThreads. The first
// form makes them with StartThread, the second asks the services for each
// (DosServices::StartThread), so that an in-memory run can be refused one.
size_t StartThreads(std::vector<pthread_t>& threads, size_t count,
                    void* (*body)(void*), void* const* args);
size_t StartThreads(DosServices& services, std::vector<pthread_t>& threads,
                    size_t count, void* (*body)(void*), void* const* args);
// Waits for every thread of `threads` to end, and forgets them.
void JoinThreads(std::vector<pthread_t>& threads);

// The processors this process may run on; 1 when the system cannot tell.
size_t AvailableProcessors();
