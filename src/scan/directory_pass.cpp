#include "scan/directory_pass.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <utility>

#include "gif/block_walk.h"
#include "platform/break_flag.h"
#include "scan/file_list.h"
#include "scan/file_workers.h"
#include "scan/walk_ahead.h"

namespace {

// The read-ahead may fetch the files before their turn, the device
// working on many at once, each as much as the reader will ask of it. It
// is told of the list's files `count` ahead of the run, from `next` on, so
// that it knows of no more however long the list is.
void PlanAhead(ScanContext& scan, const FileReads& reads,
               const FileRecord*& next, size_t count) {
  for (; next != nullptr && count > 0; next = next->Next, --count) {
    scan.Hints.FileAhead(next->Name, BytesToRead(reads, next->Size));
  }
}

// A file reported, by the pass or at its turn, for the progress line.
void CountFile(ScanContext& scan, const ReportContext& report, uint64_t bytes) {
  if (scan.Progress != nullptr) {
    scan.Progress->EndFile(bytes, report.Totals.WithErrors);
  }
}

void CountDirectory(ScanContext& scan) {
  if (scan.Progress != nullptr) scan.Progress->EndDirectory();
}

// The files a list named that are none to report: after the count, as a
// listing's failure is.
void NoteNamedLeftOut(ScanContext& scan, ReportContext& report) {
  if (scan.Named == nullptr) return;
  for (const NamedFile& named : *scan.Named) {
    if (!named.Refusal.empty()) {
      LeaveNamedFileOut(scan, report, named.Path, named.Refusal);
    }
  }
}

// The frame checks, for a file that is worth them: the threads together
// with the pass are --jobs. The file workers, where they run, are paused
// while the pass reports a file itself, so that the two never add up.
FrameChecks* FramesFor(ScanContext& scan, const FileRecord& record) {
  if (scan.Check == nullptr || scan.Jobs < 2 ||
      record.Size < scan.Tuning.FileWorthFrames) {
    return nullptr;
  }
  if (!scan.FramesTried) {
    scan.FramesTried = true;
    FrameTuning tuning;
    tuning.Threads = scan.Jobs - 1;
    tuning.FileBytes = scan.Tuning.FileWorthFrames;
    tuning.ImageBytes = scan.Tuning.ImageWorthFrame;
    tuning.WindowBytes = scan.Tuning.FrameWindow;
    tuning.Make = scan.Tuning.MakeThread;
    scan.Frames = StartFrameChecks(scan.Io, tuning);
  }
  return scan.Frames;
}

// A file of `path` that cannot be opened or read is left out as a
// subdirectory that cannot be entered is: the report keeps what it made of
// the file, the console says why, and the run goes on with the next file,
// to end as an incomplete report.
void ReportFile(ScanContext& scan, ByteReader& reader, ReportContext& report,
                const FileRecord& record, std::string_view path) {
  // Check point of every file: a break, or a report that could not be
  // written, ends the run before the file is opened.
  CheckBreak();
  CheckIoError(scan.Io);
  try {
    StartFile(reader, record.Name);
    WalkFile(reader, report, record, scan.Depth, scan.Check,
             FramesFor(scan, record));
  } catch (const FileNotRead& failure) {
    EndFile(reader);
    ReportFileNotRead(report, FilePath(path, record.Name),
                      std::strerror(failure.Code));
    scan.Incomplete = true;
    CountFile(scan, report, reader.TotalRead);
    return;
  }
  EndFile(reader);
  CountFile(scan, report, reader.TotalRead);
}

// Whether the directory holds work enough for the workers to pay for
// themselves, as the tuning weighs it: a few small files are reported
// sooner by the pass alone. The files of the directories listed ahead
// count as its own, since the workers take them while the pass writes
// this one's.
bool WorthWorkers(ScanContext& scan, const FileReads& reads, uint64_t count) {
  const uint64_t files = count + scan.Coming.FilesQueued;
  if (files < 2) return false;
  const uint64_t worth = scan.Tuning.FilesWorthWorkers;
  const uint64_t unit = scan.Ahead.Check ? WorkerCheckUnit : WorkerReadUnit;
  uint64_t work = files;
  for (const FileRecord* r = scan.FileList; r != nullptr && work < worth;
       r = r->Next) {
    work += BytesToRead(reads, r->Size) / unit;
  }
  return work >= worth;
}

// Where the read-ahead wants it, it is told of the list's files a few
// beyond those handed to the workers, so that the device works on many
// while each worker waits for its own. Every file is told once, in the
// list's order: one handed out before it was told is told as it goes.
struct FetchFront {
  const FileRecord* Next = nullptr;  // the first file not yet told
  size_t Ahead = 0;                  // told and not yet handed out
  size_t Depth = 0;
};

void FetchBeyond(ScanContext& scan, const FileReads& reads, FetchFront& front,
                 const FileRecord* handed, const FileRecord* next) {
  if (front.Depth == 0) return;
  auto tell = [&] {
    const FileRecord& r = *front.Next;
    scan.Hints.FileAhead(r.Name, BytesToRead(reads, r.Size));
    front.Next = r.Next;
  };
  for (; handed != next; handed = handed->Next) {
    if (front.Ahead > 0) {
      --front.Ahead;
    } else {
      tell();
    }
  }
  for (; front.Next != nullptr && front.Ahead < front.Depth; ++front.Ahead) {
    tell();
  }
}

// However the pass ends, no worker holds a file of its list any longer;
// where it ends at its last turn with files of the directories ahead
// handed out (Kept), the workers go on with those.
struct AheadPass {
  explicit AheadPass(FileWorkers& workers) : Workers(workers) {}
  ~AheadPass() {
    if (!Kept) EndAhead(Workers);
  }
  AheadPass(const AheadPass&) = delete;
  AheadPass& operator=(const AheadPass&) = delete;

  FileWorkers& Workers;
  bool Kept = false;
};

// The report held of the file of the turn, written: the pass holds it
// meanwhile, since the memory it asks for may take back what the workers
// hold, their places included (file_workers.h).
void ReportTurnHeld(FileWorkers& workers, ReportContext& report, HeldFile& held) {
  HeldFile turn = std::move(held);
  ReportHeldFile(report, turn);
  if (!RanOutOfMemory(workers)) held = std::move(turn);
}

// The workers report the files ahead of their turn; each file's turn has
// the check point of a file reported here. A file whose report they gave
// up is reported here, with no worker in a file, so that it meets what it
// would without them (the descriptors the workers hold included): a file
// that cannot be read is told at its turn, and an end of the run is the
// one it would be; the files after it keep their place, and no worker
// starts one again. Each file's record goes at the end of its turn, while
// the workers are at the files after it. False when a worker ran out of
// memory, or the run took back what they hold: the files left in the list
// are then the pass's to report without workers.
bool ReportFilesAhead(ScanContext& scan, ByteReader& reader,
                      ReportContext& report, std::string_view path) {
  FileWorkers& workers = *scan.Workers;
  AheadPass pass(workers);
  const FileReads reads = ReadsAt(scan.Depth);
  FetchFront front{scan.FileList, 0, scan.Hints.FilesAhead(FileOrder::Any)};
  for (; scan.FileList != nullptr; FreeFirstFileRecord(scan.Io, scan.FileList)) {
    if (RanOutOfMemory(workers)) return false;
    const FileRecord& r = *scan.FileList;
    const FileRecord* handed = HandingHere(scan);
    HandOutAhead(scan);
    FetchBeyond(scan, reads, front, handed, HandingHere(scan));
    HeldFile* held = WaitForTurn(workers);
    // Check point of every file, as below.
    CheckBreak();
    CheckIoError(scan.Io);
    if (held != nullptr) {
      const uint64_t bytes = held->BytesRead;
      ReportTurnHeld(workers, report, *held);
      CountFile(scan, report, bytes);
    } else {
      PauseAhead(workers);
      if (RanOutOfMemory(workers)) return false;
      const uint64_t before = report.Io.Buffered;
      ReportFile(scan, reader, report, r, path);
      // A report longer than a worker holds: the next file, most likely
      // alike, is reported here too where no worker has it yet, rather
      // than begun by one for nothing while the pass waits.
      if (report.Io.Buffered - before > HeldReportLimit) TakeNextAhead(workers);
    }
    // The file is reported; the workers may have gone meanwhile.
    if (RanOutOfMemory(workers)) {
      FreeFirstFileRecord(scan.Io, scan.FileList);
      return false;
    }
    EndTurn(workers);
  }
  pass.Kept = HandedBeyond(scan);
  return true;
}

}  // namespace

void ProcessDirectory(ScanContext& scan, ByteReader& reader, ReportContext& report) {
  // Check point of every directory: a break, or a report that could not be
  // written, ends the run before the directory is listed.
  CheckBreak();
  CheckIoError(scan.Io);
  // The physical path, asked at the block's directory and extended by the
  // walk with the names it entered, none of them a link: so a directory
  // costs no question of the system for it.
  const std::string path = scan.BuiltPath;
  if (scan.Progress != nullptr) scan.Progress->StartDirectory(path);
  ReportDirectoryStart(report, path);
  const FileReads reads = ReadsAt(scan.Depth);
  scan.Hints.ExpectReads(BytesToRead(reads, UINT64_MAX));
  uint64_t count = 0;
  if (!TakeDirectoryAhead(scan, count)) count = BuildFileList(scan, report);
  ListDirectoriesAhead(scan);
  // After the lists, whose records come first from the memory there is.
  const bool worth = scan.Jobs > 1 && WorthWorkers(scan, reads, count);
  if (worth && scan.Workers == nullptr) {
    scan.Workers = StartFileWorkers(scan.Io, scan.Ahead, scan.Jobs,
                                    scan.Tuning.MakeThread);
    // Without them the run is the one of --jobs=1, listings included.
    if (scan.Workers == nullptr) GoOnWithoutThreadsNow(scan);
  }
  // The workers open the files in an order of their own, and many at
  // once: a plan in the list's order would only be cut short. Files
  // handed out before the directory's turn are theirs to report.
  const bool ahead =
      scan.Workers != nullptr && (worth || scan.Coming.HereHanded);
  if (ahead && !scan.Coming.HereInQueue) StartHandOut(scan);
  const FileRecord* planned = scan.FileList;
  if (!ahead) {
    PlanAhead(scan, reads, planned, scan.Hints.FilesAhead(FileOrder::Listed));
  }
  report.Writer->ReportFileCount(count);
  // After the count, so that the heading's line is whole on a terminal.
  if (scan.ListingFailure != 0) {
    NoteLeftOut(scan, report, path, std::strerror(scan.ListingFailure));
  }
  NoteNamedLeftOut(scan, report);
  if (count == 0) {
    // The workers go on with the directories ahead meanwhile.
    if (ahead) HandOutAhead(scan);
    EndDirectoryAhead(scan);
    report.Writer->ReportDirectoryEnd();
    CountDirectory(scan);
    return;
  }
  if (ahead && !ReportFilesAhead(scan, reader, report, path)) {
    // A worker ran out of memory, or the run took back what they held:
    // from this file on the run is the one without workers, memory and
    // read plan alike, and so are the listings.
    GoOnWithoutThreadsNow(scan);
    planned = scan.FileList;
    PlanAhead(scan, reads, planned, scan.Hints.FilesAhead(FileOrder::Listed));
  }
  for (const FileRecord* r = scan.FileList; r != nullptr; r = r->Next) {
    ReportFile(scan, reader, report, *r, path);
    PlanAhead(scan, reads, planned, 1);
  }
  scan.Hints.EndFiles();
  FreeFileList(scan.Io, scan.FileList);
  EndDirectoryAhead(scan);
  report.Writer->ReportDirectoryEnd();
  CountDirectory(scan);
}
