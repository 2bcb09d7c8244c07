#include "run/termination.h"

#include <cerrno>
#include <cstring>

#include "platform/break_flag.h"
#include "report/shown_name.h"
#include "run/end_run.h"
#include "run/run_context.h"

namespace {

void WriteFailureNote(Platform& dos, const PendingIoError& failure) {
  // A reader that went away needs no explanation.
  if (failure.Code == 0 || failure.Code == EPIPE) return;
  WriteConsoleNote(dos, ShownName(failure.Name) + ": " +
                            std::strerror(failure.Code));
}

}  // namespace

int TerminationHandler(RunContext& run, const RunEnded& end) {
  BreakState = BreakTerminating;
  Platform& dos = run.Dos;
  int status = end.Status;
  PendingIoError failure = end.Failure;

  dos.Pending = PendingIoError{};
  WriteText(dos, "\n");
  if (dos.Output == OutputChoice::ReportOut) {
    FlushReport(dos, false);
    int code = dos.Services.CloseReport();
    if (code != 0 && dos.Pending.Code == 0) {
      SetIoError(dos, code, "standard output");
    }
    // A report cut short never ends as a success.
    if (dos.Pending.Code != 0 && status == StatusNormal) {
      status = StatusFatal;
      failure = dos.Pending;
    }
  }
  dos.Services.ChangeToStartDir();
  if (status == StatusFatal) WriteFailureNote(dos, failure);
  return status;
}
