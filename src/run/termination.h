#pragma once

#include "platform/end_run.h"
#include "platform/run_io.h"
#include "report/report.h"

// The one routine every end of the run passes through: the report's end
// (a line end for the table) to the output in use, the fatal failure as a
// report object where the report has them, that output closed, back to
// the start directory and the fatal failure's console line. Returns the
// exit status.
int TerminationHandler(ReportContext& report, const RunEnded& end);
