#pragma once
// Workers that report the files of the directory being reported ahead of
// their turn: each opens, reads, walks and checks a file with a reader, a
// checker and a report of its own, which holds the file's text (report.h,
// HeldFile). The pass takes the files strictly in the list's order and
// writes each one's text at its turn, so that the report is the same
// bytes whatever the number of workers. Each file is started by one
// worker at most. A file whose report could not be held whole (a failure,
// a break, no memory, a text too long to hold) is given up for good: the
// pass reports it itself at its turn, with no worker in a file, as a run
// without workers does, so that every end of the run is the one it would
// be without them; once
// a worker has run out of memory, the pass reports every file from its
// turn on itself, with the workers gone.

#include <cstddef>
#include <cstdint>
#include <string>

#include "gif/walk_depth.h"
#include "platform/run_io.h"
#include "report/detail_level.h"
#include "report/report.h"
#include "report/report_form.h"
#include "threads/thread_group.h"

struct FileDirectory;
struct FileRecord;
struct FileWorkers;

// What every worker reports, as the run set it up.
struct WorkerSetup {
  ReportForm Form = ReportForm::Table;
  DetailLevel Level = DetailLevel::Limited;
  bool Check = false;
  WalkDepth Depth = WalkDepth::HeaderOnly;
  std::string StartDirectory;  // that the page's pictures lead from
  // Files from this size on are left to the pass, which has their images
  // checked by the frame checks' threads (gif/frame_checks.h) while the
  // workers pause: a worker would check them on its thread alone.
  uint64_t PassFrom = UINT64_MAX;
};

// Up to `count` workers, each with its read buffer and, with --check, its
// checker, their threads made by `make`: fewer where memory or threads run
// short. Null when not one could be made: the pass then reports every
// file itself.
FileWorkers* StartFileWorkers(RunIo& io, const WorkerSetup& setup,
                              size_t count, const ThreadMaker& make);
// Ends the workers and gives back what they keep; they must be idle (no
// directory's files handed out).
void StopFileWorkers(FileWorkers*& workers);

// The files of the directory being reported, then of the directories
// listed ahead of it (walk_ahead.h), handed out in the walk's order, each
// once, each record naming the directory it lies in. EndAhead takes back
// what no worker has started, has every worker stop the file it reports,
// and waits until they are idle: the pass calls it however it ends but at
// its last turn with files of the directories ahead handed out, before the
// lists go or the directory changes.
//
// Hands out the list's files from `next` on, as many as the ring has
// places for (ordering_ring.h). Returns the first file not handed out,
// null when the list is out.
const FileRecord* HandOut(FileWorkers& workers, const FileRecord* next,
                          const FileDirectory* directory);
// The next file in the list's order, once its worker is done: its held
// report, or null when it is the pass's to report, or when a break is
// pending (the pass's check point then ends the run), or once a worker
// ran out of memory or the run took back what they hold. The report is
// the pass's to take while the turn lasts.
HeldFile* WaitForTurn(FileWorkers& workers);
// The file of the turn, which WaitForTurn left to the pass, is to be
// reported with no worker in a file: returns once none is, and no worker
// starts one until the turn ends. The reports held ahead are kept.
void PauseAhead(FileWorkers& workers);
// While the pass reports the file of the turn itself, paused: the next
// file, where no worker has it yet, is the pass's to report at its turn
// too, with the workers still paused. Both do nothing once the run took
// back what the workers hold: the ring is then as new, and stopped.
void TakeNextAhead(FileWorkers& workers);
// The file of the turn has been reported.
void EndTurn(FileWorkers& workers);
void EndAhead(FileWorkers& workers);
// A worker ran out of memory, or the run's thread took back what they
// hold: the workers are to go, since the rest of the run would meet
// memory otherwise than without them; after the latter they are ended
// already, and the pass touches them no more but to stop them.
bool RanOutOfMemory(const FileWorkers& workers);
