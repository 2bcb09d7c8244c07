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
[[nodiscard]] int StartThread(pthread_t& thread, void* (*body)(void*),
                              void* arg);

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
