#include <cerrno>
#include <new>

#include "platform/break_flag.h"
#include "platform/end_run.h"
#include "platform/report_directory.h"
#include "run/directory_and_mask.h"
#include "run/run_context.h"
#include "run/switches.h"
#include "run/termination.h"
#include "scan/directory_pass.h"
#include "scan/file_list.h"
#include "scan/recursion.h"
#include "trovik_version.h"

const char* const Banner =
    "Trovik v." TROVIK_VERSION_SHORT "  -  GIF File Reporter\n"
    "Reads GIF files and reports on them; never changes a file.\n"
    "\n";

namespace {

// Where the system cannot tell the report directory's path, the run builds
// it from where it started and what the user typed.
std::string BuiltPathOf(const std::string& startDir, const std::string& typed) {
  if (typed.empty()) return startDir;
  if (typed[0] == '/' || startDir.empty()) return typed;
  return startDir == "/" ? "/" + typed : startDir + "/" + typed;
}

void ChangeToReportDirectory(RunContext& run) {
  DosServices& services = run.Os.Services;
  FilespecParts parts = CutFilespec(run.Set.Filespec);
  std::string path = DirectoryToChange(parts.DirectoryPart);
  run.Scan.FileMask = parts.FileMask;
  run.Scan.BuiltPath = run.StartDir;
  if (path.empty()) return;
  if (ChangeToTypedDirectory(services, path) != 0) {
    ReportInvalidDirectory(run.Out, ShownDirectory(parts.DirectoryPart));
    // The refusal is the run's answer; the termination handler tries the
    // way back once more and reports nothing of it either.
    static_cast<void>(services.ChangeToStartDir());
    EndRun(StatusRefused);
  }
  std::string current;
  run.Scan.BuiltPath = services.CurrentDirectory(current) == 0
                           ? current
                           : BuiltPathOf(run.StartDir, path);
}

[[noreturn]] void RunSequence(RunContext& run,
                              const std::vector<std::string>& args) {
  Platform& platform = run.Os;
  platform.Services.InstallBreakHandler();
  // The start directory's path is only shown; without it the headings fall
  // back to the path the scan builds. Without its descriptor the run stays
  // where it is, which is then the way back.
  static_cast<void>(platform.Services.RecordStartDir(run.StartDir));
  bool fits = SplitCommandLine(args, run.Line);
  // The version is the whole answer, without the banner.
  if (fits && run.Line.Version) AnswerVersionOption(platform);
  WriteText(platform, Banner);
  if (!fits) {
    WriteText(platform, "Error in Command Line\n");
    EndRun(StatusRefused);
  }
  if (run.Line.Help) AnswerHelpOption(platform);
  run.Set = ApplySwitches(platform, run.Line);
  run.Out.Level = run.Set.Level;
  run.Scan.Level = run.Set.Level;
  run.Scan.WholeFiles = run.Set.Json;
  platform.Output = OutputChoice::ReportOut;
  ChangeToReportDirectory(run);
  AllocateReadBuffer(run.Reader, run.Set.Level);
  ProcessDirectory(run.Scan, run.Reader, run.Out);
  if (run.Set.Recurse) RecurseDirectories(run.Scan, run.Reader, run.Out);
  ReleaseReadBuffer(run.Reader);
  FlushReport(platform);
  int code = platform.Services.ChangeToStartDir();
  if (code != 0) SetIoError(platform, code, run.StartDir);
  CheckIoError(platform);
  EndRun(run.Scan.SkippedDirectory ? StatusRefused : StatusNormal);
}

// What the run still holds when it ends early goes back, so that an
// in-process run leaves nothing behind.
void ReleaseRunResources(RunContext& run) {
  EndFile(run.Reader);
  FreeFileList(run.Os, run.Scan.FileList);
  ReleaseReadBuffer(run.Reader);
}

}  // namespace

int RunTrovik(DosServices& services, const std::vector<std::string>& args) {
  BreakState = BreakNone;
  RunContext run(services);
  int status = StatusFatal;
  try {
    RunSequence(run, args);
  } catch (const RunEnded& end) {
    status = TerminationHandler(run.Os, end);
  } catch (const std::bad_alloc&) {
    status = TerminationHandler(
        run.Os, RunEnded{StatusFatal, PendingIoError{ENOMEM, "memory"}});
  }
  ReleaseRunResources(run);
  return status;
}
