#include <cerrno>
#include <new>

#include "platform/break_flag.h"
#include "platform/report_directory.h"
#include "report/shown_name.h"
#include "run/end_run.h"
#include "run/directory_and_mask.h"
#include "run/run_context.h"
#include "run/switches.h"
#include "run/termination.h"
#include "scan/directory_pass.h"
#include "scan/file_list.h"
#include "scan/recursion.h"
#include "trovik_version.h"

namespace {

constexpr const char* Banner =
    "Trovik v." TROVIK_VERSION_SHORT "  -  GIF File Reporter\n"
    "Reads GIF files and reports on them; never changes a file.\n"
    "\n";

// Where the system cannot tell the report directory's path, the run builds
// it from where it started and what the user typed.
std::string BuiltPathOf(const std::string& startDir, const std::string& typed) {
  if (typed.empty()) return startDir;
  if (typed[0] == '/' || startDir.empty()) return typed;
  return startDir == "/" ? "/" + typed : startDir + "/" + typed;
}

void ChangeToReportDirectory(RunContext& run) {
  Platform& dos = run.Dos;
  FilespecParts shown = CutFilespec(run.Set.Filespec);
  FilespecParts typed = CutFilespec(run.Set.FilespecAsTyped);
  run.FileMask = shown.FileMask;
  std::string adjusted = AdjustDirectoryPart(shown.DirectoryPart);
  std::string path = DirectoryToChange(AdjustDirectoryPart(typed.DirectoryPart));

  dos.BuiltPath = run.StartDir;
  if (path.empty()) return;
  if (ChangeToTypedDirectory(dos.Services, path) != 0) {
    WriteText(dos, "  " + ShownName(adjusted) + " is not a valid directory.\n\n");
    dos.Services.ChangeToStartDir();
    EndRun(StatusRefused);
  }
  std::string current;
  dos.BuiltPath = dos.Services.CurrentDirectory(current) == 0
                      ? current
                      : BuiltPathOf(run.StartDir, path);
}

void AllocateReadBuffer(RunContext& run) {
  void* block = run.Dos.Services.Allocate(ReadBufferSize);
  if (block == nullptr) EndRunFatal(PendingIoError{ENOMEM, "read buffer"});
  run.Reader.ReadBuffer = static_cast<uint8_t*>(block);
  run.Reader.ReadSize = run.Set.ReadSize;
}

void ReleaseReadBuffer(RunContext& run) {
  run.Dos.Services.Release(run.Reader.ReadBuffer);
  run.Reader.ReadBuffer = nullptr;
}

[[noreturn]] void RunSequence(RunContext& run,
                              const std::vector<std::string>& args) {
  Platform& dos = run.Dos;
  dos.Services.InstallBreakHandler();
  dos.Services.RecordStartDir(run.StartDir);
  WriteText(dos, Banner);
  if (!SplitCommandLine(args, run.Line)) {
    WriteText(dos, "Error in Command Line\n");
    EndRun(StatusRefused);
  }
  ApplySwitches(run);
  dos.Output = OutputChoice::ReportOut;
  ChangeToReportDirectory(run);
  AllocateReadBuffer(run);
  ProcessDirectory(run);
  if (run.Set.Recurse) RecurseDirectories(run);
  ReleaseReadBuffer(run);
  FlushReport(dos);
  int code = dos.Services.ChangeToStartDir();
  if (code != 0) SetIoError(dos, code, run.StartDir);
  CheckIoError(dos);
  EndRun(run.SkippedDirectory ? StatusRefused : StatusNormal);
}

// What the run still holds when it ends early goes back, so that an
// in-process run leaves nothing behind.
void ReleaseRunResources(RunContext& run) {
  if (run.Reader.File >= 0) {
    run.Dos.Services.CloseFile(run.Reader.File);
    run.Reader.File = -1;
  }
  FreeFileList(run.Dos, run.Pass.FileList);
  ReleaseReadBuffer(run);
}

}  // namespace

int RunTrovik(DosServices& services, const std::vector<std::string>& args) {
  BreakState = BreakNone;
  RunContext run(services);
  int status = StatusFatal;
  try {
    RunSequence(run, args);
  } catch (const RunEnded& end) {
    status = TerminationHandler(run, end);
  } catch (const std::bad_alloc&) {
    status = TerminationHandler(
        run, RunEnded{StatusFatal, PendingIoError{ENOMEM, "memory"}});
  }
  ReleaseRunResources(run);
  return status;
}
