/*
 * A break waits for CheckBreak, unless termination is already under way.
 */
#include "platform/break_flag.h"

#include <unistd.h>

#include "platform/end_run.h"

std::atomic<int> BreakState{BreakNone};

void NoteBreak() {
  // _exit is async-signal-safe; exit is not.
  if (BreakState == BreakTerminating) _exit(StatusBreak);
  BreakState = BreakRequested;
}

void CheckBreak() {
  if (BreakState == BreakRequested) EndRun(StatusBreak);
}
