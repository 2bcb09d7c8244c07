#include <cerrno>
#include <cstring>
#include <new>
#include <utility>

#include "gif/walk_check.h"
#include "platform/break_flag.h"
#include "platform/end_run.h"
#include "platform/spare_memory.h"
#include "run/console_hints.h"
#include "run/directory_and_mask.h"
#include "run/run_context.h"
#include "run/switches.h"
#include "run/termination.h"
#include "run/typed_directory.h"
#include "scan/directory_pass.h"
#include "scan/file_list.h"
#include "scan/file_workers.h"
#include "scan/recursion.h"
#include "trovik_version.h"

const char* const Banner =
    "Trovik v." TROVIK_VERSION_SHORT "  -  GIF File Reporter\n"
    "Reads GIF files and reports on them; never changes a file.\n"
    "\n";

namespace {

// The path the headings fall back on, which the walk extends by the names
// it enters. The typed path would show "..", "." and links where the
// headings promise the physical path, so past the kernel's limit the C
// library's slower answer is asked for, once. A directory whose path
// nobody can tell (it was removed, or a directory above it cannot be read)
// is named by a text that no absolute path can be.
std::string ReportDirectoryPath(DosServices& services) {
  std::string path;
  if (services.CurrentDirectory(path) == 0) return path;
  int code = services.PhysicalPath(path);
  if (code == 0) return path;
  return std::string("(path unknown: ") + std::strerror(code) + ")";
}

void ChangeToReportDirectory(RunContext& run) {
  DosServices& services = run.Io.Services;
  FilespecParts parts = CutFilespec(run.Set.Filespec);
  std::string path = DirectoryToChange(parts.DirectoryPart);
  run.Scan.FileMask = parts.FileMask;
  int code = path.empty() ? 0 : ChangeToTypedDirectory(services, path);
  if (code != 0) {
    run.Report.Writer->ReportInvalidDirectory(ShownDirectory(parts.DirectoryPart));
    NoteFailure(run.Report, path, std::strerror(code));
    // The refusal is the run's answer; the termination handler tries the
    // way back once more and reports nothing of it either.
    static_cast<void>(services.ChangeToStartDir());
    EndRun(StatusRefused);
  }
  run.Scan.BuiltPath = ReportDirectoryPath(services);
}

// The line goes up from the first directory on, on a thread made as the
// workers' are; without one the run goes on without it.
void StartProgress(RunContext& run) {
  DosServices& services = run.Io.Services;
  if (run.Set.Progress == ProgressChoice::Off) return;
  const bool reportIsTerminal = services.ReportIsTerminal();
  if (!ProgressShown(run.Set.Progress, services.ConsoleIsTerminal(),
                     reportIsTerminal)) {
    return;
  }
  if (!run.Progress.Start(run.Set.Check, run.Scan.Tuning.MakeThread)) return;
  run.Io.Share = &run.Progress;
  run.Io.ShareReport = reportIsTerminal;
  run.Scan.Progress = &run.Counters;
}

// Before the termination handler writes anything, so that the console's
// closing lines come as they would without the line.
void StopProgress(RunContext& run) {
  run.Progress.Stop();
  run.Io.Share = nullptr;
  run.Io.ShareReport = false;
  run.Scan.Progress = nullptr;
}

[[noreturn]] void RunSequence(RunContext& run, int argc, char** argv) {
  RunIo& io = run.Io;
  io.Services.PrepareProcess();
  // Set aside before anything is written, so that neither the report nor
  // the termination handler's line end asks for memory when it has run out.
  io.ReportBuffer.reserve(2 * ReportBufferLimit);
  std::vector<std::string> args(argv + 1, argv + argc);
  // The start directory's path is only shown; without it the headings fall
  // back to the path the scan builds. Without its descriptor the run stays
  // where it is, which is then the way back.
  static_cast<void>(io.Services.RecordStartDir(run.StartDir));
  bool fits = SplitCommandLine(args, run.Line);
  // The version is the whole answer, without the banner. Both long options
  // are answered whatever stands beside them, however long the line.
  if (run.Line.Version) AnswerVersionOption(io);
  // Quiet means quiet: a check that finds nothing writes nothing at all.
  // A line that refuses --quiet gets the banner, as every refusal does.
  const bool quiet = run.Line.Quiet && run.Line.Check && !run.Line.Json &&
                     !run.Line.Csv;
  if (!quiet) WriteText(io, Banner);
  if (run.Line.Help) AnswerHelpOption(io);
  if (!fits) {
    WriteText(io, "Error in Command Line\n");
    EndRun(StatusRefused);
  }
  run.Set = ApplySwitches(io, run.Line);
  run.Scan.Tuning.ListingThreads = run.Set.Jobs;
  SetUpReport(run.Report, run.Set.Form, run.Set.Level, run.Set.Check);
  // How deep the walk goes, and so how much of each file is read, is
  // settled here once; the walk never asks the report.
  run.Scan.Depth = WalkDepthFor(run.Set.Form, run.Set.Level, run.Set.Check);
  io.Target = OutputChoice::ReportOut;
  if (run.Line.Params.size() > 1) {
    run.ClosingNotes.push_back(IgnoredParametersNote(run.Line.Params.size() - 1));
  }
  ChangeToReportDirectory(run);
  AllocateReadBuffer(run.Reader, run.Scan.Depth);
  if (run.Set.Check) run.Scan.Check = AllocateLzwCheck(io);
  run.Scan.Jobs = run.Set.Jobs;
  run.Scan.Ahead = WorkerSetup{run.Set.Form, run.Set.Level, run.Set.Check,
                               run.Scan.Depth};
  StartProgress(run);
  ProcessDirectory(run.Scan, run.Reader, run.Report);
  if (run.Set.Recurse) RecurseDirectories(run.Scan, run.Reader, run.Report);
  // The walk has come back to the report directory, where the mask applies.
  std::string hint = DirectoryNamedNote(io.Services, run.Set.Filespec,
                                        run.Scan.FileMask);
  if (!hint.empty()) run.ClosingNotes.push_back(hint);
  ReleaseReadBuffer(run.Reader);
  ReleaseLzwCheck(io, run.Scan.Check);
  if (run.Set.Check) ReportCheckSummary(run.Report);
  FlushReport(io);
  int code = io.Services.ChangeToStartDir();
  if (code != 0) SetIoError(io, code, run.StartDir);
  // Check point of the run's end: the last flush and the way back.
  CheckIoError(io);
  // A broken file is the answer a check was asked for, above a report
  // that had to leave a directory or a file out.
  if (run.Report.Totals.WithErrors > 0) EndRun(StatusErrorsFound);
  EndRun(run.Scan.Incomplete ? StatusRefused : StatusNormal);
}

// What the run still holds when it ends early goes back, so that an
// in-process run leaves nothing behind.
void ReleaseRunResources(RunContext& run) {
  StopFileWorkers(run.Scan.Workers);
  EndFile(run.Reader);
  run.Scan.Hints.EndFiles();
  FreeFileList(run.Io, run.Scan.FileList);
  ReleaseReadBuffer(run.Reader);
  ReleaseLzwCheck(run.Io, run.Scan.Check);
}

PendingIoError NoMemory() { return PendingIoError{ENOMEM, "memory"}; }

// The termination handler runs outside the handling of the run's own
// failures, so that nothing it meets can end the process another way.
RunEnded RunUntilItEnds(RunContext& run, int argc, char** argv) {
  try {
    RunSequence(run, argc, argv);
  } catch (RunEnded& end) {
    return std::move(end);
  } catch (const std::bad_alloc&) {
    return RunEnded{StatusFatal, NoMemory()};
  }
}

}  // namespace

int RunTrovik(DosServices& services, ReadAheadHints& hints, ScanTuning tuning,
              int argc, char** argv) {
  BreakState = BreakNone;
  RunContext run(services, hints, std::move(tuning));
  if (!SetMemoryAside()) {
    return TerminationHandler(run.Report, RunEnded{StatusFatal, NoMemory()},
                              run.ClosingNotes);
  }
  RunEnded end = RunUntilItEnds(run, argc, argv);
  StopProgress(run);
  int status = TerminationHandler(run.Report, end, run.ClosingNotes);
  ReleaseRunResources(run);
  GiveBackSpareMemory();
  return status;
}
