#pragma once

#include "platform/end_run.h"
#include "platform/platform.h"

#include <string>
#include <vector>

// The one routine every end of the run passes through: a line end to the
// output in use, that output closed, back to the start directory, the
// closing notes and the fatal failure's console line. Returns the exit
// status.
int TerminationHandler(Platform& platform, const RunEnded& end,
                       const std::vector<std::string>& closingNotes);
