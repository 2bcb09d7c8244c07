#pragma once

struct RunContext;
struct RunEnded;

// The one routine every end of the run passes through: a line end to the
// output in use, that output closed, back to the start directory, and the
// fatal failure's console line. Returns the exit status.
int TerminationHandler(RunContext& run, const RunEnded& end);
