#include "run/termination.h"

#include <cerrno>
#include <cstring>

#include "platform/break_flag.h"
#include "report/shown_name.h"

namespace {

void WriteFailureNote(Platform& platform, const PendingIoError& failure) {
  // A reader that went away needs no explanation.
  if (failure.Code == 0 || failure.Code == EPIPE) return;
  WriteConsoleNote(platform, ShownName(failure.Name) + ": " +
                                 std::strerror(failure.Code));
}

}  // namespace

int TerminationHandler(Platform& platform, const RunEnded& end,
                       const std::vector<std::string>& closingNotes) {
  BreakState = BreakTerminating;
  int status = end.Status;
  PendingIoError failure = end.Failure;

  platform.Pending = PendingIoError{};
  WriteText(platform, "\n");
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
  for (const std::string& note : closingNotes) WriteConsoleNote(platform, note);
  if (status == StatusFatal) WriteFailureNote(platform, failure);
  return status;
}
