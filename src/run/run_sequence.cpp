#include <cerrno>
#include <cstring>
#include <new>
#include <utility>

#include "gif/walk_check.h"
#include "platform/break_flag.h"
#include "platform/end_run.h"
#include "platform/spare_memory.h"
#include "run/directory_and_mask.h"
#include "run/input_blocks.h"
#include "run/name_list.h"
#include "run/run_context.h"
#include "run/switches.h"
#include "run/termination.h"
#include "run/typed_directory.h"
#include "scan/directory_pass.h"
#include "scan/file_list.h"
#include "scan/file_workers.h"
#include "scan/recursion.h"
#include "scan/walk_ahead.h"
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

// A filespec's directory is looked up as typed; a list's exactly as
// given. False where it cannot be entered: the filespec has its refusal,
// each of the list's files its note, and the run goes on where it started
// with the next block.
bool ChangeToBlockDirectory(RunContext& run, const InputBlock& block) {
  DosServices& services = run.Io.Services;
  std::string path = DirectoryToChange(block.DirectoryPart);
  int code = 0;
  if (!path.empty()) {
    code = block.Named ? services.ChangeDirectory(path)
                       : ChangeToTypedDirectory(services, path);
  }
  if (code == 0) {
    run.Scan.BuiltPath = ReportDirectoryPath(services);
    return true;
  }
  if (block.Named) {
    for (const NamedFile& file : block.Files) {
      LeaveNamedFileOut(run.Scan, run.Report, file.Path, std::strerror(code));
    }
  } else {
    run.Report.Writer->ReportInvalidDirectory(ShownDirectory(block.DirectoryPart));
    NoteFailure(run.Report, path, std::strerror(code));
    run.DirectoryRefused = true;
  }
  // Check point of the way back: the next block is looked for from there.
  code = services.ChangeToStartDir();
  if (code != 0) SetIoError(run.Io, code, run.StartDir);
  CheckIoError(run.Io);
  return false;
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

// What a block's report needs, made for the first block entered, so that
// a run refused at its only directory asks for nothing.
void PrepareReporting(RunContext& run) {
  if (run.Reporting) return;
  run.Reporting = true;
  AllocateReadBuffer(run.Reader, run.Scan.Depth);
  if (run.Set.Check) run.Scan.Check = AllocateLzwCheck(run.Io);
  run.Scan.Jobs = run.Set.Jobs;
  run.Scan.Ahead = WorkerSetup{run.Set.Form, run.Set.Level, run.Set.Check,
                               run.Scan.Depth, run.StartDir};
  if (run.Set.Check && run.Scan.Jobs > 1) {
    run.Scan.Ahead.PassFrom = run.Scan.Tuning.FileWorthFrames;
  }
  StartProgress(run);
}

// A list's names in one directory that are none of them a file to report
// get their notes and no heading.
bool HasFileToReport(const InputBlock& block) {
  if (!block.Named) return true;
  for (const NamedFile& file : block.Files) {
    if (file.Refusal.empty()) return true;
  }
  return false;
}

void ReportBlock(RunContext& run, InputBlock& block) {
  if (!HasFileToReport(block)) {
    for (const NamedFile& file : block.Files) {
      LeaveNamedFileOut(run.Scan, run.Report, file.Path, file.Refusal);
    }
    return;
  }
  if (!ChangeToBlockDirectory(run, block)) return;
  PrepareReporting(run);
  run.Scan.Masks = std::move(block.Masks);
  run.Scan.Named = block.Named ? &block.Files : nullptr;
  // A list's files are reported as named; its directories are walked.
  run.Scan.Walk = run.Set.Recurse && !block.Named;
  ProcessDirectory(run.Scan, run.Reader, run.Report);
  run.Scan.Named = nullptr;
  if (run.Scan.Walk) RecurseDirectories(run.Scan, run.Reader, run.Report);
}

// Each block is looked for where the run started, and reported from its
// own directory.
void ReportBlocks(RunContext& run, InputBlocks& blocks) {
  InputBlock block;
  bool first = true;
  while (first || !blocks.Done()) {
    if (!first) {
      int code = run.Io.Services.ChangeToStartDir();
      if (code != 0) SetIoError(run.Io, code, run.StartDir);
      // Check point of the way back between two blocks.
      CheckIoError(run.Io);
    }
    first = false;
    if (!blocks.Next(block)) break;
    ReportBlock(run, block);
  }
}

// The list is read as it is reported, a block at a time.
void ReportInputs(RunContext& run) {
  if (run.Set.List.empty()) {
    OperandBlocks blocks(run.Io.Services, run.Set.Filespecs);
    ReportBlocks(run, blocks);
    return;
  }
  NameList list(run.Io, run.Set.List, run.Set.ListSeparator);
  int code = list.Open();
  if (code != 0) {
    NoteFailure(run.Report, list.Shown(), std::strerror(code));
    EndRun(StatusRefused);
  }
  ListBlocks blocks(run.Io.Services, list);
  ReportBlocks(run, blocks);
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
                     !run.Line.Csv && !run.Line.Html;
  if (!quiet) WriteText(io, Banner);
  if (run.Line.Help) AnswerHelpOption(io);
  if (!fits) {
    WriteText(io, "Error in Command Line\n");
    EndRun(StatusRefused);
  }
  run.Set = ApplySwitches(io, run.Line);
  run.Scan.Tuning.ListingThreads = run.Set.Jobs;
  SetUpReport(run.Report, run.Set.Form, run.Set.Level, run.Set.Check,
              run.StartDir);
  // How deep the walk goes, and so how much of each file is read, is
  // settled here once; the walk never asks the report.
  run.Scan.Depth = WalkDepthFor(run.Set.Form, run.Set.Level, run.Set.Check);
  io.Target = OutputChoice::ReportOut;
  ReportInputs(run);
  run.Report.Writer->ReportRunComplete();
  // Where no directory could be entered, the refusal is the run's answer,
  // as it is of a run of one filespec; the termination handler tries the
  // way back once more and reports nothing of it either.
  if (run.DirectoryRefused && !run.Reporting) {
    static_cast<void>(io.Services.ChangeToStartDir());
    EndRun(StatusRefused);
  }
  ReleaseReadBuffer(run.Reader);
  StopFrameChecks(io, run.Scan.Frames);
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
  const bool incomplete = run.Scan.Incomplete || run.DirectoryRefused;
  EndRun(incomplete ? StatusRefused : StatusNormal);
}

// What the run still holds when it ends early goes back, so that an
// in-process run leaves nothing behind.
void ReleaseRunResources(RunContext& run) {
  // Workers may hold files of the directories ahead: they are taken back
  // before the workers stop, and the directories closed after.
  if (run.Scan.Workers != nullptr) EndAhead(*run.Scan.Workers);
  StopFileWorkers(run.Scan.Workers);
  StopFrameChecks(run.Io, run.Scan.Frames);
  ReleaseDirectoriesAhead(run.Scan.Coming);
  EndFile(run.Reader);
  run.Scan.Hints.EndFiles();
  FreeFileList(run.Io, run.Scan.FileList);
  run.Scan.Subdirectories.Clear();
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
    return TerminationHandler(run.Report, RunEnded{StatusFatal, NoMemory()});
  }
  RunEnded end = RunUntilItEnds(run, argc, argv);
  StopProgress(run);
  int status = TerminationHandler(run.Report, end);
  ReleaseRunResources(run);
  GiveBackSpareMemory();
  return status;
}
