#pragma once
// The directories of the walk (-r) listed ahead of their turn, so that with
// --jobs above 1 the workers take the files of the directories coming next
// in the walk's order, and not only those of the directory being reported:
// a tree of small directories then keeps every worker busy. The run still
// reports directory after directory in order; the look-ahead is only work
// done early, and the pass takes it where it is the very directory it has
// entered, else lists as without it.
//
// Each directory ahead is opened through its parent's handle (or, for a
// directory on the walk's path, relative to the current one), checked to
// be the one its parent's listing delivered, listed whole, and held open
// for the workers until its turn has ended. The next subdirectories of a
// directory are opened together and listed at once by threads of the
// look-ahead's own while the run goes on; each then waits at its parent's
// position until every directory before it in the walk's order is queued. The look-ahead stops where
// anything is amiss (a directory it cannot open or list whole, one changed
// since its parent was listed, a listing past its bound): the pass meets
// that directory at its turn as it would without the look-ahead, with the
// same notes, and the look-ahead starts again from there. A directory on
// the walk's current path is a loop, which the pass skips, and so does the
// look-ahead. Memory ahead is bounded whatever the tree's shape: at most
// DirectoriesAheadLimit directories, EntriesAheadLimit of their files and
// subdirectories, and a position (a few words) per level of the walk.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "job_pool/job_pool.h"
#include "platform/dos_services.h"
#include "scan/subdirectory_list.h"

struct AheadBatch;
struct FileRecord;
struct ScanContext;

// Where listed files lie, for the workers, who cannot follow the run from
// directory to directory: the directory's path as the report shows it, and
// a handle on it (InCurrentDirectory for the one the run is in, listed at
// its turn). Every worker reads it for every file: it lies on a cache line
// of its own, apart from what the run writes for every file.
struct alignas(64) FileDirectory {
  std::string Path;
  int Handle = InCurrentDirectory;
};

// Enough directories ahead that eight workers never run dry over
// directories of a few files while the run lists the next, few enough to
// hold open and to list again at no great cost where the walk meets a
// change; the entries bound keeps a tree of large directories to the
// memory of a few of them. The look-ahead lists again only once it holds
// no more than DirectoriesAheadRefill of them, and then up to the bound:
// so the workers are handed the files of many directories at once, and
// woken once for them, rather than for each directory's few. Over 1,000
// directories of 10 small files with eight workers, refilling at a
// quarter took 70 ms, at a half 82 ms, and for each directory 100 ms;
// 128 ahead was no faster (bench/README.md).
constexpr size_t DirectoriesAheadLimit = 64;
constexpr size_t DirectoriesAheadRefill = DirectoriesAheadLimit / 4;
constexpr size_t EntriesAheadLimit = 4096;
// The directories ahead are listed a batch at a time, the next
// subdirectories of one directory at once, on up to this many threads
// beside the run's own (and no more than --jobs less one), made at the
// first batch of two and kept for the run. The run goes on while they
// list, and waits for them only once no more than DirectoriesAheadWait
// directories are queued for the workers, the next one's listing always
// among them. Over 1,000 directories of 10 small files with eight workers,
// the run's thread alone took 79 ms; with the threads waited for, two
// took 60, four 57 and eight 57; not waited for, waiting at four queued,
// four threads took 55; waiting at one, eight (seven: --jobs less one)
// took 0.92 of that and four 0.98, and the cold run 0.93 (bench/README.md):
// the threads have more of the run's time to list in, and the run waits
// less often.
constexpr size_t ListersAheadLimit = 8;
constexpr size_t DirectoriesAheadWait = 1;

// One directory of the walk's current path: its subdirectories in name
// order, and how far the walk has come through them.
struct WalkLevel {
  DirId Id;
  SubdirectoryList Subdirectories;
  size_t Next = 0;
};

// A directory listed ahead of its turn. However it is let go, even by an
// exception, its handle is closed and its lists freed.
struct DirectoryAhead {
  explicit DirectoryAhead(DosServices& services)
      : Services(services), Subdirectories(services) {}
  ~DirectoryAhead();
  DirectoryAhead(const DirectoryAhead&) = delete;
  DirectoryAhead& operator=(const DirectoryAhead&) = delete;
  DosServices& Services;
  FileDirectory Where;  // held open
  DirId Id;
  size_t Depth = 0;  // levels below the walk's top directory
  FileRecord* Files = nullptr;  // its own until the pass takes them
  uint64_t Count = 0;
  SubdirectoryList Subdirectories;
  size_t Index = 0;  // in its parent's list of subdirectories
  int Listing = 0;   // the error its listing ended with
};

// Where the look-ahead stands in one directory whose subdirectories it
// goes through: the records of its list, how far it has come, the
// directory itself, held open ahead (Entry) or one of the walk's path, and
// its next subdirectories listed already, in order, which wait for the
// subdirectories of the one before them to take their places first.
struct AheadPosition {
  const Subdirectory* const* Records = nullptr;
  size_t Size = 0;
  size_t Next = 0;
  DirId Id;
  size_t Depth = 0;
  const DirectoryAhead* Entry = nullptr;
  std::vector<std::unique_ptr<DirectoryAhead>> Waiting;
};

struct WalkAhead {
  explicit WalkAhead(DosServices& services);
  ~WalkAhead();
  WalkAhead(const WalkAhead&) = delete;
  WalkAhead& operator=(const WalkAhead&) = delete;

  DosServices& Services;
  // The walk's current path while the recursion runs (the levels above
  // the directory being reported), and that directory's identity.
  const std::vector<WalkLevel>* Levels = nullptr;
  DirId HereId;
  // The directories listed ahead, in the walk's order; the first is the
  // one being reported where the pass took it from here (HereInQueue).
  // Each stays where it was made, as its files' records point to it; and
  // the run without them allocates nothing for them.
  std::vector<std::unique_ptr<DirectoryAhead>> Queue;
  bool HereInQueue = false;
  // The look-ahead's own path through the walk; rebuilt from the walk's
  // once it was dropped (Valid false).
  std::vector<AheadPosition> Positions;
  bool Valid = false;
  bool Blocked = false;
  uint64_t FilesQueued = 0;  // of the directories ahead, the first taken aside
  size_t EntriesQueued = 0;
  // Listed ahead and waiting at their positions, not yet in the queue.
  size_t DirectoriesWaiting = 0;
  size_t EntriesWaiting = 0;
  // The hand-out to the workers, in the walk's order: how many of the
  // queue's directories it has begun (0: the current directory, listed at
  // its turn, or nothing), and the next file of the one it is in.
  size_t Begun = 0;
  const FileRecord* HandNext = nullptr;
  const FileDirectory* HandIn = nullptr;
  // The directory being reported had files handed out before its turn.
  bool HereHanded = false;
  // The threads that list a batch, with the run's own, and the batch they
  // list (null between batches); they are memory held for the run but
  // while the run waits for them. Once the run took them back, or not one
  // could be made, no later batch has threads (ListersEnded).
  std::unique_ptr<JobPool> Listers;
  std::unique_ptr<AheadBatch> Listing;
  size_t ListersNext = 0;  // the ring's slot of the batch's first
  bool ListersEnded = false;
};

// At a directory's turn, entered: its listing made ahead, where the first
// directory ahead is this very one, taken into scan.FileList and
// scan.Subdirectories with `count`, the number of its files. False where
// there is none; everything ahead is then dropped, and the pass lists.
bool TakeDirectoryAhead(ScanContext& scan, uint64_t& count);
// Lists the directories that come next in the walk's order, as far as the
// bounds allow, after the pass has the current directory's listing. A
// look-ahead that runs out of memory leaves the run to go on as --jobs=1
// goes (GoOnWithoutThreads).
void ListDirectoriesAhead(ScanContext& scan);
// Everything ahead let go: the workers take back what they were handed
// (the ring is then idle), each directory ahead is closed and its lists
// freed. The directory being reported keeps its place.
void DropDirectoriesAhead(ScanContext& scan);
// Every directory ahead let go, the current one among them, where the
// workers no longer run; the look-ahead's threads end.
void ReleaseDirectoriesAhead(WalkAhead& ahead);
// The look-ahead's threads end, between batches.
void StopListersAhead(WalkAhead& ahead);

// The workers' side: the current directory's files are handed out from
// its first (listed at its turn, and not taken), then each directory's
// ahead in the walk's order, as far as the ring has room.
void StartHandOut(ScanContext& scan);
void HandOutAhead(ScanContext& scan);
// The current directory's next file not yet handed out; null when all are.
const FileRecord* HandingHere(const ScanContext& scan);
// Files of directories after the current one are handed out.
bool HandedBeyond(const ScanContext& scan);
// The current directory's turn has ended: the directory taken from here
// is closed.
void EndDirectoryAhead(ScanContext& scan);

// The handle of the first directory ahead where it is the directory `id`
// at `path`, the walk's next; InCurrentDirectory where it is not.
int HeldAhead(const WalkAhead& ahead, DirId id, const std::string& path);

std::string PathBelow(const std::string& path, const std::string& name);
