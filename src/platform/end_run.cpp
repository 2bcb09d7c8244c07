/*
 * Ends the run by unwinding the stack with an exception.
 */
#include "platform/end_run.h"

void EndRun(int status) { throw RunEnded{status, PendingIoError{}}; }

void EndRunFatal(const PendingIoError& failure) {
  // The exception carries a copy, so it outlives `failure`.
  throw RunEnded{StatusFatal, failure};
}
