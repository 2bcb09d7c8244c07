#pragma once
// The user's break (Ctrl-C, SIGTERM). The signal handler only sets the flag;
// the run looks at it at each refill, file, directory step and report write.
// One of the program's two mutable globals (the other is the memory set
// aside, spare_memory.h), as a signal handler needs one; atomic, as the
// workers that report files ahead read it too, and lock-free, so that the
// handler may set it.

#include <atomic>

enum : int {
  BreakNone = 0,
  BreakRequested = 1,
  BreakTerminating = 2,  // the termination handler runs: a break ends at once
};

extern std::atomic<int> BreakState;
static_assert(std::atomic<int>::is_always_lock_free);

// Called from the signal handler.
void NoteBreak();

// Ends the run with the break status when a break is pending.
void CheckBreak();
