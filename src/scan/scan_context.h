#pragma once
// The directory scanning's own state: what it reports of each directory
// and how deep it walks each file, where the walk stands, the list of the
// directory being reported, and whether the report had to leave something
// out.

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "gif/frame_checks.h"
#include "gif/lzw_check.h"
#include "gif/walk_depth.h"
#include "platform/run_io.h"
#include "progress/progress_counters.h"
#include "read_ahead/read_ahead_hints.h"
#include "report/report.h"
#include "scan/file_workers.h"
#include "scan/scan_tuning.h"
#include "scan/subdirectory_list.h"
#include "scan/walk_ahead.h"

struct FileRecord;

// A file that a list names: it is reported as named, never looked for in
// its directory. Its entry is what the status query found.
struct NamedFile {
  std::string Path;     // as the list gives it, for its note
  DirEntry Entry;       // Entry.Name: its name in its directory
  std::string Refusal;  // why it is no file to report; empty for a file
};

struct ScanContext {
  ScanContext(RunIo& io, ReadAheadHints& hints, ScanTuning tuning)
      : Io(io), Hints(hints), Tuning(std::move(tuning)),
        Subdirectories(io.Services), Coming(io.Services) {}

  RunIo& Io;
  ReadAheadHints& Hints;
  ScanTuning Tuning;
  // What the listing of every directory takes: the filespec's mask, or
  // the masks of a block of filespecs.
  FileMasks Masks;
  // Where a list names the files: those of the directory being reported,
  // in name order, each once, instead of the listing's; null otherwise.
  const std::vector<NamedFile>* Named = nullptr;
  WalkDepth Depth = WalkDepth::HeaderOnly;  // of every file the scan reports
  // The run's one checker of image data with --check; null without it.
  LzwCheck* Check = nullptr;
  // The workers that report files ahead of their turn: Jobs of them, set
  // up as Ahead says, started for the first directory that holds work
  // enough for them (Tuning.FilesWorthWorkers); null while the
  // scan reports every file itself, and for good once they cannot be made
  // (Jobs is then 1).
  size_t Jobs = 1;
  WorkerSetup Ahead;
  FileWorkers* Workers = nullptr;
  // The threads that check the images of a large file the pass reports
  // itself, made for the first such file with Jobs above 1 and kept for the
  // run; null before, and for good once they could not be made.
  FrameChecks* Frames = nullptr;
  bool FramesTried = false;
  // The current directory as the scan built it from the report directory
  // and the names it changed into, for when the system cannot tell it.
  std::string BuiltPath;
  // Of the directory being reported; with workers, the files whose turn
  // has not ended.
  FileRecord* FileList = nullptr;
  // With -r: the listing of each directory gathers, with its files, the
  // subdirectories the walk will enter (QualifiesForWalk), sorted, for the
  // walk to take once the directory is reported.
  bool Walk = false;
  SubdirectoryList Subdirectories;
  // With -r and workers: the directories that come next in the walk,
  // listed ahead so that the workers take their files too; and where the
  // workers find the files of the directory being reported where the pass
  // listed it itself.
  WalkAhead Coming;
  FileDirectory Here;
  // The error that cut short the file listing of the directory reported
  // last, 0 when the listing ran to its end; already told on the console.
  int ListingFailure = 0;
  // A subdirectory had to be skipped, a listing failed or a file could
  // not be read: the report is incomplete, so the normal end requests
  // status 1.
  bool Incomplete = false;
  // While a progress line is shown: what the scan has done, told as it
  // goes; null otherwise, and the scan then tells nothing.
  ProgressCounters* Progress = nullptr;
};

// What the report lacks: a directory the walk could not enter, or the rest
// of a listing that failed with `reason`. The note goes to the console (and
// to a report that has failure objects), and the run goes on to end with
// status 1, as it does after a file that could not be read.
void NoteLeftOut(ScanContext& scan, ReportContext& report,
                 std::string_view path, std::string_view reason);
// A file that a list names and that is none to report (missing, or no
// regular file) is left out as a file that cannot be read is.
void LeaveNamedFileOut(ScanContext& scan, ReportContext& report,
                       std::string_view path, std::string_view reason);
