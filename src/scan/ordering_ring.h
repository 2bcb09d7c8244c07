#pragma once
// The places between the pass over a directory and its workers, in which
// the files of the directory wait for their turn. The pass hands out a run
// of the list's records into the places ahead of its turn; a worker claims
// a run of places, waits for room for each file's report, and finishes its
// place with the report held or given up; the pass waits for the place of
// its turn, writes what it holds and ends the turn, which frees the place
// for a file further on. However the workers race, the pass sees the files
// in the list's order, and each file is handed out once: a file given up
// is the pass's to report at its turn, with the workers out of every file
// (Pause) and the reports held ahead kept, and the pass may take the next
// file as well before a worker claims it (TakeNext). The ring knows
// nothing of what a worker does with a file: only the record it hands out
// and the report it keeps.
//
// The lock is taken for many files at a time: by the pass to hand out half
// the places at once, by a worker to claim a run of them. Each file's start
// and end are the Started and Done flags of its place alone, which the pass
// reads without the lock. Whoever must wait sleeps, and only then is woken:
// the pass for the file of its turn (after a short wait awake) and for the
// files the workers are in when it pauses them, a worker while nothing is
// handed out, while the pass reports a file itself, or while the reports
// held are over their budget (then before it claims a file ahead, to be
// told alone when a turn makes room), EndAhead until every worker has
// ended its run.

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>
#include <string>

#include "report/report.h"
#include "threads/wait_point.h"

struct FileDirectory;
struct FileRecord;

// Files that may be out per worker: many small files then cost the pass
// a hand-out and the workers a wake-up for hundreds of them.
constexpr size_t FilesPerWorker = 64;
// A worker claims its share of the files waiting, up to MaxTake in a row,
// so that small files cost few turns of the lock, and large ones, few at a
// time, still go to every worker. A directory's runs start at one file and
// double as runs end, and fall back to one once a file had a long report
// or was given up: long reports then go one at a time to every worker,
// near the turn, where runs far apart would fill the budget below with
// files far from it and leave the worker of the turn alone at work.
constexpr size_t MaxTake = 16;
// The reports held of the files done and not yet written, by the memory
// they take: those of up to KeptText count by their number alone, as the
// places bound it; of the larger ones a worker starts a file ahead only
// while they are under HeldBudget, and the file of the turn it always
// starts. The room of a long report written goes to the next worker that
// hands one over, so that a long report takes no memory afresh from the
// system, which would hand it back and fault its pages in again for each;
// up to HeldBudget of room waits for them. With each report under
// HeldReportLimit, the memory ahead stays flat whatever the files: at most
// a KeptText per place, HeldBudget of reports held and as much of room,
// and a report per worker.
constexpr size_t HeldBudget = 3 * 1024 * 1024;
constexpr size_t KeptText = 4 * 1024;

// What one thread writes for each file lies apart from what the others
// read for each, so that the line holding it does not travel between the
// processors for every file.
constexpr size_t CacheLine = 64;

// The places [First, End) a worker has claimed; Open until the worker
// claims again, which ends the run.
struct ClaimedRun {
  size_t First = 0;
  size_t End = 0;
  bool Open = false;
};

class OrderingRing {
 public:
  // Places for `workers` workers. Throws std::bad_alloc without memory
  // for them.
  explicit OrderingRing(size_t workers);
  OrderingRing(const OrderingRing&) = delete;
  OrderingRing& operator=(const OrderingRing&) = delete;

  // Only `workers` of them run, fewer than asked for: the first of the
  // places are all they use.
  void KeepWorkers(size_t workers);

  // The pass's side. Files are numbered from 0 after each EndAhead, in
  // the order they are handed out, which is the order of their turns.
  //
  // Hands out the records from `next` on, of the files of `directory`,
  // into the places free, and wakes idle workers for them; nothing while
  // more than half of the places are out, so that the workers are woken
  // for many files at once. Returns the first record not handed out, null
  // when the list is out.
  const FileRecord* HandOut(const FileRecord* next,
                            const FileDirectory* directory = nullptr);
  // The report of the file of the turn, once its worker has finished it;
  // null where the worker could not hold it whole, or when a break is
  // pending and the file is not finished.
  HeldFile* WaitForTurn();
  // The file of the turn was given up, and is the pass's to report: no
  // worker starts a file until its turn ends, and Pause returns once none
  // is in one (or a break is pending). The files done ahead keep their
  // reports; the room kept for the workers goes.
  void Pause();
  // While the pass reports the file of the turn itself: the next file,
  // where no worker has claimed it, is the pass's too, given up before a
  // worker started it, and the workers stay paused until its turn ends.
  // False where a worker has it, or it is not handed out.
  bool TakeNext();
  // The file of the turn has been written: its place is free, and the
  // workers paused for it go on.
  void EndTurn();
  // Takes back every file no worker has claimed, has every worker stop the
  // file it is in (Abandoned) and start no other, waits until each has
  // ended its run, and forgets every report held: the ring is then as new.
  void EndAhead();
  // Every worker is to end: ClaimRun returns false. The ring must be idle
  // (nothing handed out since EndAhead).
  void Stop();
  // The room of every place goes back to the system, once the workers
  // have ended, and so do the places' directories: nothing is handed out
  // after it.
  void GiveBackRoom();

  // A worker's side.
  //
  // Ends the worker's open run, if any, and waits until a file is handed
  // out, and until the file of the turn is among those waiting or the
  // reports held are under their budget, with no file given up before
  // them, to claim a run of the files waiting. False once the ring stops.
  bool ClaimRun(ClaimedRun& run);
  // Waits until the file numbered n, of the worker's run, may start, and
  // starts it: the pass reports no file itself, no file before n is known
  // given up (the pass would wait for n to pause the workers), and n is
  // the file of the turn or the reports held are under their budget.
  // False once the files are taken back: the rest of the run goes undone.
  bool WaitForRoom(size_t n);
  const FileRecord& RecordAt(size_t n) const;
  const FileDirectory& DirectoryAt(size_t n) const;
  // Where the worker holds the report of file n, the pass's once finished.
  HeldFile& HeldAt(size_t n);
  // File n's report is held, made in `room`, the worker's buffer, which
  // has since been traded for the place's: a short text goes back into
  // the place's own room, so that the worker keeps the room a long one
  // made; for a long one the worker takes the room of a long report
  // written, where there is one.
  void TradeRoom(size_t n, std::string& room);
  // File n is finished, its report held whole or given up.
  void Finish(size_t n, bool whole);
  // Set while EndAhead waits: the file a worker is in is not wanted.
  const std::atomic<bool>& Abandoned() const { return AbandonedFlag; }

 private:
  // A file handed out, from the hand-out to the end of its turn. The worker
  // sets Started as it starts the file and Done once Whole and Held are the
  // file's; the pass reads them once it has seen Done, and clears both at
  // the file's turn.
  struct Place {
    const FileRecord* Record = nullptr;
    bool Whole = false;  // Held is the file's whole report
    HeldFile Held;
    std::atomic<bool> Started{false};
    std::atomic<bool> Done{false};
  };
  Place& PlaceOf(size_t n) { return Places[n % PlaceCount]; }
  const Place& PlaceOf(size_t n) const { return Places[n % PlaceCount]; }
  bool MayClaim() const;
  bool MayStart(size_t n) const;
  void NoteGivenUp(size_t n);
  size_t NoteGivenUpAfter(size_t n);
  bool KeepSpare(std::string& text);
  void FreeSpares();
  size_t Share() const;

  std::unique_ptr<Place[]> Places;
  // The directory of each place's file, apart from the places: what the
  // workers write for each file stays on the lines it had.
  std::unique_ptr<const FileDirectory*[]> Directories;
  size_t PlaceCount = 0;

  // Handed counts the files handed out, Claimed those a worker claimed,
  // Turn those whose turn has ended:
  // Turn <= Claimed <= Handed <= Turn + PlaceCount.
  alignas(CacheLine) std::mutex Lock;
  std::condition_variable WorkReady;  // a file handed out, or the end
  std::condition_variable AllIdle;    // for EndAhead
  // Under Lock; Handed is the pass's to change, and so to read without it.
  size_t Workers = 0;
  bool Stopping = false;
  bool Ending = false;  // EndAhead waits for the workers to be idle
  size_t Handed = 0;
  size_t Claimed = 0;
  size_t Take = 1;  // the longest run a worker claims (Share)
  size_t Busy = 0;  // workers with a run open
  size_t Idle = 0;  // workers waiting for a file, or for room to claim one

  // Without the lock, each stored sequentially consistent for the wait
  // points (wait_point.h). The pass stores Turn for each file, the
  // workers read the others for each.
  alignas(CacheLine) std::atomic<size_t> Turn{0};
  alignas(CacheLine) std::atomic<size_t> HeldBytes{0};  // of the reports held
  std::atomic<bool> AbandonedFlag{false};
  std::atomic<bool> Paused{false};  // the pass reports the file of the turn
  // Workers waiting in ClaimRun for room to claim a file (MayClaim).
  std::atomic<size_t> RoomWaiters{0};
  // A file finished since a run ended had a long report, or was given up.
  std::atomic<bool> CostlyFile{false};
  // The first file given up of those whose turn has not ended, as the
  // workers tell it: no file after it starts, since the pass will wait for
  // it to pause the workers. Only a hint, told late or left stale below
  // the turn; Paused is what keeps the workers out of the files.
  std::atomic<size_t> GivenUp{NoneGivenUp};
  static constexpr size_t NoneGivenUp = ~size_t{0};
  WaitPoint TurnDone;  // the pass, for the file of its turn or of a pause
  WaitPoint RoomMade;  // workers, for room for their reports or a resume

  // The room of long reports written, waiting for workers that hand one
  // over: up to one a worker, and HeldBudget in all. Taken for long
  // reports alone.
  std::mutex SpareLock;
  std::unique_ptr<std::string[]> Spares;
  size_t SpareCount = 0;  // under SpareLock, as SpareBytes
  size_t SpareBytes = 0;
};
