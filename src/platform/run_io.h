#pragma once
// The run's input and output: the operating-system services through which
// it reads files and writes the report, the pending failure, and the
// output in use with its buffer. The byte reader reads through it, the
// report writes through it.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

#include "platform/console_share.h"
#include "platform/dos_services.h"
#include "platform/io_error.h"

// Held: the report of one file made ahead of its turn, kept whole in the
// buffer for the run to write at that turn; nothing of it reaches an output.
enum class OutputChoice { Console, ReportOut, Held };

// Large enough that a report costs few system calls, small enough that a
// terminal sees it move.
constexpr size_t ReportBufferLimit = 64 * 1024;
// A file's report held ahead of its turn is at most this long; a longer one
// becomes a pending failure (EFBIG), and the file is reported at its turn
// instead, so that the memory of the files ahead stays flat.
constexpr size_t HeldReportLimit = 256 * 1024;
// Once a held report is this long, it is weighed against the part of the
// file it took (ForeseeHeldReport): long enough to tell how fast it grows.
constexpr size_t HeldReportOutlook = HeldReportLimit / 16;

struct RunIo {
  explicit RunIo(DosServices& services) : Services(services) {}

  DosServices& Services;
  PendingIoError Pending;
  OutputChoice Target = OutputChoice::Console;
  // How the report's writes wait; the termination handler chooses how at
  // the run's end.
  ReportWait Wait = ReportWait::UntilBreak;
  std::string ReportBuffer;  // report text not yet handed to standard output
  // Every byte of report text buffered while the run goes on, so that the
  // run can tell how long the report of one file was.
  uint64_t Buffered = 0;
  // The report's text so far ends inside a line: the last byte buffered
  // was not a line end.
  bool LineOpen = false;
  // For a held report: set by the run when it no longer needs the file;
  // CheckIoError then ends the file's walk.
  const std::atomic<bool>* Abandoned = nullptr;
  // While a progress line stands on the console's terminal: taken around
  // every console note, and around every write of the report when
  // ShareReport says that it goes to a terminal as well.
  ConsoleShare* Share = nullptr;
  bool ShareReport = false;
};

// Text to the output in use. Nothing is written while a failure is pending.
// Checks the break flag first when the output is the report.
void WriteText(RunIo& io, std::string_view text);
void WriteLineEnd(RunIo& io);

// WriteText to the report in its two steps, for a form whose state must
// follow what the report holds. BufferText checks the break flag, then
// puts the whole text in the report buffer, its pieces one after the
// other, or drops it while a failure is pending (false): a break, or
// memory that runs out while the run goes on, ends the run before any of
// it is buffered. At the run's end
// the buffer never grows: the text goes in as the buffer's room allows,
// flushed as it fills, so that the end asks for no memory. FlushIfFull
// then hands a full buffer on; a break or failure there ends the run with
// the text buffered.
bool BufferText(RunIo& io, std::initializer_list<std::string_view> pieces);
void FlushIfFull(RunIo& io);

// Hands the buffered report to standard output, waiting as io.Wait says.
// A failure becomes pending.
void FlushReport(RunIo& io);

// One line "trovik: NAME: reason" or "trovik: text" on the console, after
// the report written so far, whatever the pending state.
void WriteConsoleNote(RunIo& io, std::string_view text);

// The check point of a held report at `done` of its file's `size` bytes,
// `kept` bytes of it still kept back by the form: CheckIoError, after a
// report that, growing as it has over the part of the file done, would
// outgrow HeldReportLimit before the file's end has become that failure
// now. The file is the run's to report at its turn either way; told
// early, the worker makes little of the report in vain, and the run waits
// little for it.
void ForeseeHeldReport(RunIo& io, size_t kept, uint64_t done, uint64_t size);

// A failure already pending stays the one the run ends with.
void SetIoError(RunIo& io, int code, std::string_view name);
// Ends the run as a fatal failure when a failure is pending; a held
// report that the run abandoned ends as a break.
void CheckIoError(RunIo& io);
