#include "run/termination.h"

#include <cerrno>
#include <cstring>
#include <new>

#include "platform/break_flag.h"
#include "report/shown_name.h"

namespace {

// The line is put together in a buffer of its own, written out whenever it
// fills: the failure may be that memory ran out, and the note must still
// come.
struct NoteLine {
  char Text[512];
  size_t Size = 0;
};

void PutByte(RunIo& io, NoteLine& line, char c) {
  if (line.Size == sizeof line.Text) {
    io.Services.WriteConsole(std::string_view(line.Text, line.Size));
    line.Size = 0;
  }
  line.Text[line.Size++] = c;
}

void PutNote(RunIo& io, NoteLine& line, std::string_view text,
             bool isName) {
  while (!text.empty()) {
    bool hidden = false;
    size_t length = isName ? ShownCharacter(text, hidden) : 1;
    if (hidden) {
      PutByte(io, line, '?');
    } else {
      for (size_t i = 0; i < length; ++i) PutByte(io, line, text[i]);
    }
    text.remove_prefix(length);
  }
}

void EndNote(RunIo& io, NoteLine& line) {
  PutNote(io, line, "\n", false);
  io.Services.WriteConsole(std::string_view(line.Text, line.Size));
}

// A reader that went away needs no explanation.
bool NeedsNote(const PendingIoError& failure) {
  return failure.Code != 0 && failure.Code != EPIPE;
}

void WriteFailureNote(RunIo& io, const PendingIoError& failure) {
  if (!NeedsNote(failure)) return;
  NoteLine line;
  PutNote(io, line, "trovik: ", false);
  PutNote(io, line, failure.Name, true);
  PutNote(io, line, ": ", false);
  PutNote(io, line, std::strerror(failure.Code), false);
  EndNote(io, line);
}

}  // namespace

int TerminationHandler(ReportContext& report, const RunEnded& end) {
  RunIo& io = report.Io;
  BreakState = BreakTerminating;
  int status = end.Status;
  const PendingIoError* failure = &end.Failure;
  // A broken file is the answer a check was asked for, above a refusal
  // that ended the run after it (a later directory's list that did not
  // fit in memory).
  if (status == StatusRefused && report.Totals.WithErrors > 0) {
    status = StatusErrorsFound;
  }

  io.Pending = PendingIoError{};
  // After a break the output gets the rest only while it takes it: an
  // output that has stopped must not hold the run that the break ended.
  // An output that takes nothing for a second loses the rest, quietly:
  // the status tells of the break.
  io.Wait = status == StatusBreak ? ReportWait::BrieflyAfterBreak
                                   : ReportWait::Whole;
  // The report's copy of the note goes out with the report, before its
  // close; a failure of the output itself can only reach the console. A
  // report object that cannot be made for want of memory is left out: the
  // console note still tells of the failure.
  try {
    report.Writer->ReportRunEnd();
    if (status == StatusFatal && NeedsNote(*failure)) {
      report.Writer->ReportFailure(failure->Name, std::strerror(failure->Code));
    }
  } catch (const std::bad_alloc&) {
  }
  if (io.Target == OutputChoice::ReportOut) {
    FlushReport(io);
    int code = io.Services.CloseReport();
    if (code != 0 && io.Pending.Code == 0) {
      SetIoError(io, code, "standard output");
    }
    // A report cut short never ends as a success, nor as a check's answer,
    // nor as a report that left a directory out: only a break outranks it.
    if (io.Pending.Code != 0 && status != StatusBreak && status != StatusFatal) {
      status = StatusFatal;
      failure = &io.Pending;
    }
  }
  // Nothing is left to do about a way back that fails at the very end: the
  // process ends here, and its status already tells of the run.
  static_cast<void>(io.Services.ChangeToStartDir());
  if (status == StatusFatal) WriteFailureNote(io, *failure);
  return status;
}
