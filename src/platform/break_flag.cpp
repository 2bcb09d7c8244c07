#include "platform/break_flag.h"

#include <unistd.h>

#include "platform/end_run.h"

volatile std::sig_atomic_t BreakState = BreakNone;

void NoteBreak() {
  if (BreakState == BreakTerminating) _exit(StatusBreak);
  BreakState = BreakRequested;
}

void CheckBreak() {
  if (BreakState == BreakRequested) EndRun(StatusBreak);
}
