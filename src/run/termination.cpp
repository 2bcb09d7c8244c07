#include "run/termination.h"

#include <cerrno>
#include <cstring>

#include "platform/break_flag.h"
#include "report/shown_name.h"

namespace {

// A reader that went away needs no explanation.
bool NeedsNote(const PendingIoError& failure) {
  return failure.Code != 0 && failure.Code != EPIPE;
}

void WriteFailureNote(Platform& platform, const PendingIoError& failure) {
  if (!NeedsNote(failure)) return;
  WriteConsoleNote(platform, ShownName(failure.Name) + ": " +
                                 std::strerror(failure.Code));
}

}  // namespace

int TerminationHandler(Report& report, const RunEnded& end) {
  Platform& platform = report.Out;
  BreakState = BreakTerminating;
  int status = end.Status;
  PendingIoError failure = end.Failure;

  platform.Pending = PendingIoError{};
  ReportRunEnd(report);
  // The report's copy of the note goes out with the report, before its
  // close; a failure of the output itself can only reach the console.
  if (status == StatusFatal && NeedsNote(failure)) {
    ReportFailure(report, failure.Name, std::strerror(failure.Code));
  }
  if (platform.Output == OutputChoice::ReportOut) {
    FlushReport(platform, false);
    int code = platform.Services.CloseReport();
    if (code != 0 && platform.Pending.Code == 0) {
      SetIoError(platform, code, "standard output");
    }
    // A report cut short never ends as a success.
    if (platform.Pending.Code != 0 && status == StatusNormal) {
      status = StatusFatal;
      failure = platform.Pending;
    }
  }
  // Nothing is left to do about a way back that fails at the very end: the
  // process ends here, and its status already tells of the run.
  static_cast<void>(platform.Services.ChangeToStartDir());
  if (status == StatusFatal) WriteFailureNote(platform, failure);
  return status;
}
