#pragma once
// The places between the pass over a directory and its workers, in which
// the files of the directory wait for their turn. The pass hands out a run
// of the list's records into the places ahead of its turn; a worker claims
// a run of places, waits for room for each file's report, and finishes its
// place with the report held; the pass waits for the place of its turn,
// writes what it holds and ends the turn, which frees the place for a file
// further on. However the workers race, the pass sees the files in the
// list's order. The ring knows nothing of what a worker does with a file:
// only the record it hands out and the report it keeps.
//
// The lock is taken for many files at a time: by the pass to hand out half
// the places at once, by a worker to claim a run of them. Each file's end
// is the Done flag of its place alone, which the pass reads without the
// lock. Whoever must wait sleeps, and only then is woken: the pass for the
// file of its turn (after a short wait awake), a worker while nothing is
// handed out or while the reports held are over their budget, EndAhead
// until every worker has ended its run.

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>

#include "report/report.h"
#include "threads/wait_point.h"

struct FileRecord;

// Files that may be out per worker: many small files then cost the pass
// a hand-out and the workers a wake-up for hundreds of them.
constexpr size_t FilesPerWorker = 64;
// A worker claims its share of the files waiting, up to MaxTake in a row,
// so that small files cost few turns of the lock, and large ones, few at a
// time, still go to every worker.
constexpr size_t MaxTake = 16;
// The reports held of the files done and not yet written, by the memory
// they take: those of up to KeptText count by their number alone, as the
// places bound it; of the larger ones a worker starts a file ahead only
// while they are under HeldBudget, and the file of the turn it always
// starts. With each report under HeldReportLimit, the memory ahead stays
// flat whatever the files: at most a KeptText per place, HeldBudget, and
// a report per worker.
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
  // Hands out the records from `next` on into the places free, and wakes
  // idle workers for them; nothing while more than half of the places are
  // out, so that the workers are woken for many files at once. Returns the
  // first record not handed out, null when the list is out.
  const FileRecord* HandOut(const FileRecord* next);
  // The report of the file of the turn, once its worker has finished it;
  // null where the worker could not hold it whole, or when a break is
  // pending and the file is not finished.
  const HeldFile* WaitForTurn();
  // The file of the turn has been written: its place is free.
  void EndTurn();
  // Takes back every file no worker has claimed, has every worker stop the
  // file it is in (Abandoned) and start no other, waits until each has
  // ended its run, and forgets every report held: the ring is then as new.
  void EndAhead();
  // Every worker is to end: ClaimRun returns false. The ring must be idle
  // (nothing handed out since EndAhead).
  void Stop();

  // A worker's side.
  //
  // Ends the worker's open run, if any, and waits until a file is handed
  // out, to claim a run of the files waiting. False once the ring stops.
  bool ClaimRun(ClaimedRun& run);
  // Waits until the file numbered n, of the worker's run, may start: it is
  // the file of the turn, or the reports held are under their budget.
  // False once the files are taken back: the rest of the run goes undone.
  bool WaitForRoom(size_t n);
  const FileRecord& RecordAt(size_t n) const;
  // Where the worker holds the report of file n, the pass's once finished.
  HeldFile& HeldAt(size_t n);
  // File n is finished, its report held whole or not at all.
  void Finish(size_t n, bool whole);
  // Set while EndAhead waits: the file a worker is in is not wanted.
  const std::atomic<bool>& Abandoned() const { return AbandonedFlag; }

 private:
  // A file handed out, from the hand-out to the end of its turn. The worker
  // sets Done once Whole and Held are the file's; the pass reads them once
  // it has seen Done, and clears it at the file's turn.
  struct Place {
    const FileRecord* Record = nullptr;
    bool Whole = false;  // Held is the file's whole report
    HeldFile Held;
    std::atomic<bool> Done{false};
  };
  Place& PlaceOf(size_t n) { return Places[n % PlaceCount]; }
  const Place& PlaceOf(size_t n) const { return Places[n % PlaceCount]; }
  bool HasRoom(size_t n) const;
  size_t Share() const;

  std::unique_ptr<Place[]> Places;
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
  size_t Busy = 0;  // workers with a run open
  size_t Idle = 0;  // workers waiting for a file

  // Without the lock, each stored sequentially consistent for the wait
  // points (wait_point.h). The pass stores Turn for each file, the
  // workers read the others for each.
  alignas(CacheLine) std::atomic<size_t> Turn{0};
  alignas(CacheLine) std::atomic<size_t> HeldBytes{0};  // of the reports held
  std::atomic<bool> AbandonedFlag{false};
  WaitPoint TurnDone;  // the pass, for the file of its turn
  WaitPoint RoomMade;  // workers, for room for their reports
};
