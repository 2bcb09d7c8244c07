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
// Makes one thread: pthread_create, or a test's stand-in that refuses.
using MakeThreadCall = int (*)(pthread_t*, const pthread_attr_t*,
                               void* (*)(void*), void*);

// The stack of a thread that calls little but the file system (the
// read-ahead helpers, the listing's status queries): many of them fit a
// tight address space. The sanitizers' checks take more of it.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr size_t SmallStackSize = 512 * 1024;
#else
constexpr size_t SmallStackSize = 64 * 1024;
#endif

// Makes up to `count` more threads through `make` into `threads`, whose
// room the caller has reserved, each running body(arg) with a stack of
// SmallStackSize (the system's least where that is more) and every signal
// blocked; none where the stack cannot be set. Returns how many it made.
size_t StartSmallThreads(std::vector<pthread_t>& threads, size_t count,
                         MakeThreadCall make, void* (*body)(void*),
                         void* arg);
// Waits for every thread of `threads` to end, and forgets them.
void JoinThreads(std::vector<pthread_t>& threads);

// The processors this process may run on; 1 when the system cannot tell.
size_t AvailableProcessors();
