#pragma once
// Threads for the workers that report files ahead of their turn: small
// stacks, every signal blocked, so that a break always reaches the run's
// own thread, whose flag the workers read.

#include <pthread.h>

#include <cstddef>
#include <vector>

// The stack of a worker: the walk of a file keeps little on it.
constexpr size_t WorkerStackSize = 512 * 1024;

// Starts up to `count` threads, the i-th running body(args[i]). Returns how
// many were made: fewer when the system refuses one, and every one made
// is in `threads` for JoinThreads.
size_t StartThreads(std::vector<pthread_t>& threads, size_t count,
                    void* (*body)(void*), void* const* args);
// Waits for every thread of `threads` to end, and forgets them.
void JoinThreads(std::vector<pthread_t>& threads);

// The processors this process may run on; 1 when the system cannot tell.
size_t AvailableProcessors();
