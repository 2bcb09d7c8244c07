#pragma once
// Every end of the run is a RunEnded thrown to the run sequence, which then
// runs the termination handler: EndRun never returns to its caller. It lives
// with the services because the lowest layers (a pending failure, the break
// flag) are the ones that end the run.

#include "platform/io_error.h"

enum : int {
  StatusNormal = 0,
  StatusRefused = 1,  // command-line error, help, invalid directory, ...
  StatusFatal = 2,    // input/output failure, no memory
  // --check found an error in a file. Above 1, so that a broken file is
  // told apart from an incomplete run; below 2, since a failed run may not
  // have reached every broken file.
  StatusErrorsFound = 3,
  StatusBreak = 255,  // Ctrl-C or SIGTERM
};

struct RunEnded {
  int Status = StatusNormal;
  PendingIoError Failure;  // the fatal failure, for the console line
};

[[noreturn]] void EndRun(int status);
[[noreturn]] void EndRunFatal(const PendingIoError& failure);
