#pragma once
// The run's view of the operating-system services: the services themselves,
// the pending failure, the output in use with its buffer, and the path the
// run has built of where it stands.

#include <string>
#include <string_view>

#include "platform/dos_services.h"
#include "platform/io_error.h"

enum class OutputChoice { Console, ReportOut };

struct Platform {
  explicit Platform(DosServices& services) : Services(services) {}

  DosServices& Services;
  PendingIoError Pending;
  OutputChoice Output = OutputChoice::Console;
  std::string ReportBuffer;  // report text not yet handed to standard output
  // The current directory as the run built it from the names it changed
  // into, for when the system cannot tell the path.
  std::string BuiltPath;
};

// Text to the output in use. Nothing is written while a failure is pending.
// Checks the break flag first when the output is the report.
void WriteText(Platform& dos, std::string_view text);
void WriteLineEnd(Platform& dos);

// Hands the buffered report to standard output. A failure becomes pending.
// With stopOnBreak false (the termination handler) a break does not cut the
// write short.
void FlushReport(Platform& dos, bool stopOnBreak = true);

// One line "trovik: NAME: reason" or "trovik: text" on the console, after
// the report written so far, whatever the pending state.
void WriteConsoleNote(Platform& dos, std::string_view text);

void SetIoError(Platform& dos, int code, std::string_view name);
int TakeIoError(Platform& dos);
// Ends the run as a fatal failure when a failure is pending.
void CheckIoError(Platform& dos);
