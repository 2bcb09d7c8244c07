#include "scan/walk_ahead.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <new>
#include <utility>

#include "platform/spare_memory.h"
#include "scan/file_list.h"
#include "scan/file_workers.h"
#include "scan/scan_context.h"

std::string PathBelow(const std::string& path, const std::string& name) {
  return path == "/" ? "/" + name : path + "/" + name;
}

// The directories of one batch, opened one after the other on the run's
// thread and listed at once on the look-ahead's threads and the run's own:
// the next subdirectories of one position (Depth, its place in the
// look-ahead's path), in the walk's order. Their entries together take no
// more than the room the batch was given. A batch let go before its jobs
// ran has them list nothing.
struct AheadBatch {
  AheadBatch(RunIo& io, const FileMasks& masks, size_t room, size_t depth)
      : Io(io), Masks(masks), Room(room), Depth(depth) {}
  RunIo& Io;
  const FileMasks& Masks;
  const size_t Room;
  const size_t Depth;
  std::atomic<size_t> Claimed{0};
  std::atomic<bool> Abandoned{false};
  std::vector<std::unique_ptr<DirectoryAhead>> Entries;
};

namespace {

// A listing ahead that outgrew what the look-ahead may hold: the pass
// lists the directory at its turn.
struct ListingTooLong {};

void FreeRecords(DosServices& services, FileRecord*& head) {
  while (head != nullptr) {
    FileRecord* next = head->Next;
    head->~FileRecord();
    services.Release(head);
    head = next;
  }
}

// The directories listed at the position `at` that have not taken their
// place in the queue.
void DropWaiting(WalkAhead& ahead, AheadPosition& at) {
  for (auto& entry : at.Waiting) {
    ahead.DirectoriesWaiting -= 1;
    ahead.EntriesWaiting -= entry->Count + entry->Subdirectories.Size();
  }
  at.Waiting.clear();
}

size_t QueuedAhead(const WalkAhead& ahead) {
  return ahead.Queue.size() - (ahead.HereInQueue ? 1 : 0);
}

// The look-ahead's positions are the next directory's ancestors, as the
// walk's levels are when it gets there.
bool OnAheadPath(const WalkAhead& ahead, DirId id) {
  for (const AheadPosition& at : ahead.Positions) {
    if (at.Id == id) return true;
  }
  return false;
}

// The path `up` levels above `path`, as the walk's way back up makes it.
std::string PathUp(std::string path, size_t up) {
  for (; up > 0; --up) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) break;
    path.resize(slash == 0 ? 1 : slash);
  }
  return path;
}

// From the walk's own path: every level above the current directory, and
// the current directory's subdirectories from its first.
void StartPositions(ScanContext& scan) {
  WalkAhead& ahead = scan.Coming;
  const std::vector<WalkLevel>& levels = *ahead.Levels;
  ahead.Positions.clear();
  ahead.Positions.reserve(levels.size() + 1);
  for (size_t depth = 0; depth < levels.size(); ++depth) {
    const WalkLevel& level = levels[depth];
    ahead.Positions.push_back(AheadPosition{
        level.Subdirectories.Records(), level.Subdirectories.Size(),
        level.Next, level.Id, depth, nullptr, {}});
  }
  ahead.Positions.push_back(AheadPosition{
      scan.Subdirectories.Records(), scan.Subdirectories.Size(), 0,
      ahead.HereId, levels.size(), nullptr, {}});
  ahead.Valid = true;
  ahead.Blocked = false;
}

// The entry's files and subdirectories, as the pass's own listing gathers
// them, each record telling the workers where it lies; on any thread. No
// break is looked at here: the run's check points are the pass's, wherever
// it stands.
int ListEntry(AheadBatch& batch, DirectoryAhead& entry) {
  auto claim = [&batch] {
    if (batch.Claimed.fetch_add(1, std::memory_order_relaxed) >= batch.Room) {
      throw ListingTooLong{};
    }
  };
  FileRecord** tail = &entry.Files;
  const EntrySink walk = [&](DirEntry& found) {
    if (!QualifiesForWalk(found)) return;
    claim();
    if (!entry.Subdirectories.Add(found)) throw std::bad_alloc();
  };
  const int code = batch.Io.Services.SearchOpenDirectory(
      entry.Where.Handle, batch.Masks, OrdinaryFiles,
      [&](DirEntry& found) {
        claim();
        static_cast<void>(AppendFileRecord(batch.Io, found, tail));
        ++entry.Count;
      },
      &walk);
  if (code != 0) return code;
  entry.Files = SortFileList(entry.Files, entry.Count);
  entry.Subdirectories.Sort();
  return 0;
}

// One directory of the batch, on whichever thread takes it: how its
// listing ended is kept with it, for the run's thread to see in order.
void ListJob(AheadBatch& batch, size_t index) {
  DirectoryAhead& entry = *batch.Entries[index];
  if (batch.Abandoned.load(std::memory_order_relaxed)) {
    entry.Listing = ECANCELED;
    return;
  }
  try {
    entry.Listing = ListEntry(batch, entry);
  } catch (const ListingTooLong&) {
    entry.Listing = EFBIG;
  } catch (const std::bad_alloc&) {
    entry.Listing = ENOMEM;
  }
}

// The ring's slot of the batch's entry `index`: the pool's ring has a slot
// for each directory the look-ahead may hold.
size_t SlotOf(const WalkAhead& ahead, size_t index) {
  return (ahead.ListersNext + index) % DirectoriesAheadLimit;
}

void ListersJob(void* context, size_t slot) {
  WalkAhead& ahead = *static_cast<WalkAhead*>(context);
  const size_t index =
      (slot + DirectoriesAheadLimit - ahead.ListersNext) % DirectoriesAheadLimit;
  ListJob(*ahead.Listing, index);
}

// Returns once every job of the batch being listed has run; the run's
// thread lists meanwhile what no thread has taken.
void WaitForBatch(WalkAhead& ahead) {
  const size_t count = ahead.Listing->Entries.size();
  for (size_t index = 0; index < count; ++index) {
    ahead.Listers->Wait(SlotOf(ahead, index));
  }
  ahead.ListersNext = SlotOf(ahead, count);
}

bool BatchListed(WalkAhead& ahead) {
  const size_t count = ahead.Listing->Entries.size();
  for (size_t index = 0; index < count; ++index) {
    if (!ahead.Listers->Ran(SlotOf(ahead, index))) return false;
  }
  return true;
}

// The batch being listed let go, wherever the run stands: what no thread
// has begun lists nothing, and what the others listed is closed.
void AbandonBatch(WalkAhead& ahead) {
  if (!ahead.Listing) return;
  ahead.Listing->Abandoned.store(true, std::memory_order_relaxed);
  WaitForBatch(ahead);
  ahead.Listing.reset();
}

// On the run's thread, between batches or with one being listed, but never
// while the run waits for one: the threads end at once, and a batch being
// listed goes with them, to be listed again without them.
void GiveBackListersMemory(void* holder) {
  WalkAhead& ahead = *static_cast<WalkAhead*>(holder);
  AbandonBatch(ahead);
  ahead.Listers.reset();
  ahead.ListersEnded = true;
}

void StartListers(const ScanContext& scan, WalkAhead& ahead) {
  const size_t threads = std::min(scan.Jobs - 1, ListersAheadLimit);
  if (ahead.Listers || ahead.ListersEnded || threads == 0) return;
  ahead.Listers = JobPool::Start(scan.Tuning.MakeThread, threads,
                                 DirectoriesAheadLimit, ListersJob, &ahead);
  ahead.ListersNext = 0;
  // A system that refuses the first thread is not asked again at every
  // batch.
  ahead.ListersEnded = !ahead.Listers;
  if (ahead.Listers) HoldMemoryFor(GiveBackListersMemory, &ahead);
}

// The batch's directories wait at their position, in order, for their
// places in the queue.
void TakeBatch(WalkAhead& ahead, AheadBatch& batch) {
  AheadPosition& at = ahead.Positions[batch.Depth];
  at.Waiting.reserve(at.Waiting.size() + batch.Entries.size());
  for (auto& entry : batch.Entries) {
    ahead.DirectoriesWaiting += 1;
    ahead.EntriesWaiting += entry->Count + entry->Subdirectories.Size();
    at.Waiting.push_back(std::move(entry));
  }
  batch.Entries.clear();
}

// The batch being listed, once its threads are done with it. While the
// run's thread waits, and lists what no thread has taken, the threads are
// not memory held for the run: the run's own exhaustion there is the
// look-ahead's.
void CollectBatch(WalkAhead& ahead) {
  ForgetHeldMemory(&ahead);
  WaitForBatch(ahead);
  std::unique_ptr<AheadBatch> batch = std::move(ahead.Listing);
  HoldMemoryFor(GiveBackListersMemory, &ahead);
  TakeBatch(ahead, *batch);
}

// A batch of one is the run's own, and so is every batch where no thread
// is to be had; a larger one is left to the threads while the run goes on.
void HandBatch(const ScanContext& scan, WalkAhead& ahead,
               std::unique_ptr<AheadBatch> batch) {
  const size_t count = batch->Entries.size();
  if (count > 1 && scan.Jobs > 1) StartListers(scan, ahead);
  if (count == 1 || !ahead.Listers) {
    for (size_t index = 0; index < count; ++index) ListJob(*batch, index);
    TakeBatch(ahead, *batch);
    return;
  }
  ahead.Listing = std::move(batch);
  for (size_t index = 0; index < count; ++index) {
    ahead.Listers->Hand(SlotOf(ahead, index));
  }
}

// The subdirectory `sub` of the position `at`, opened through its parent's
// handle or relative to the current directory; null where it cannot be
// (`code`).
std::unique_ptr<DirectoryAhead> OpenAhead(ScanContext& scan, const AheadPosition& at,
                                          const Subdirectory& sub, int& code) {
  WalkAhead& ahead = scan.Coming;
  DosServices& services = scan.Io.Services;
  int from = InCurrentDirectory;
  std::string path = sub.Name;
  std::string parent;
  if (at.Entry != nullptr) {
    from = at.Entry->Where.Handle;
    parent = at.Entry->Where.Path;
  } else {
    const size_t up = ahead.Levels->size() - at.Depth;
    for (size_t i = 0; i < up; ++i) path.insert(0, "../");
    parent = PathUp(scan.BuiltPath, up);
  }
  auto entry = std::make_unique<DirectoryAhead>(services);
  entry->Id = sub.Id;
  entry->Depth = at.Depth + 1;
  entry->Where.Path = PathBelow(parent, sub.Name);
  int handle = InCurrentDirectory;
  code = services.OpenListedDirectory(from, path, sub.Id, handle);
  if (code != 0) return nullptr;
  entry->Where.Handle = handle;
  return entry;
}

// The next subdirectories of the last position that are no loop, as many as
// the bounds leave room for, opened and handed to be listed, to wait at the
// position for their turn in the queue. False where the bounds leave no
// room, to go on from here later, or where not even the first can be
// opened: the look-ahead stops there.
bool ListWaiting(ScanContext& scan) {
  WalkAhead& ahead = scan.Coming;
  const size_t depth = ahead.Positions.size() - 1;
  const AheadPosition& at = ahead.Positions[depth];
  const size_t directories =
      DirectoriesAheadLimit - QueuedAhead(ahead) - ahead.DirectoriesWaiting;
  const size_t entries =
      EntriesAheadLimit - ahead.EntriesQueued - ahead.EntriesWaiting;
  // The bound is full of directories waiting at the positions before this
  // one: the look-ahead goes on from here once the run has taken some,
  // and keeps them meanwhile.
  if (directories == 0 || entries == 0) return false;
  auto batch = std::make_unique<AheadBatch>(scan.Io, scan.Masks, entries, depth);
  int code = 0;
  for (size_t i = at.Next; i < at.Size && batch->Entries.size() < directories; ++i) {
    const Subdirectory& sub = *at.Records[i];
    if (OnAheadPath(ahead, sub.Id)) continue;
    std::unique_ptr<DirectoryAhead> entry = OpenAhead(scan, at, sub, code);
    // A directory that cannot be opened is met again once the ones before
    // it have had their turn in the queue, and stops the look-ahead then.
    if (!entry) break;
    entry->Index = i;
    batch->Entries.push_back(std::move(entry));
  }
  if (code == ENOMEM) throw std::bad_alloc();
  if (batch->Entries.empty()) {
    ahead.Blocked = true;
    return false;
  }
  HandBatch(scan, ahead, std::move(batch));
  return true;
}

// The first directory waiting at the position `at` takes its place in the
// queue, and its subdirectories come next in the walk's order. One whose
// listing failed, and all after it, are let go: the look-ahead stops there.
bool QueueWaiting(ScanContext& scan, AheadPosition& at) {
  WalkAhead& ahead = scan.Coming;
  std::unique_ptr<DirectoryAhead> entry = std::move(at.Waiting.front());
  at.Waiting.erase(at.Waiting.begin());
  ahead.DirectoriesWaiting -= 1;
  ahead.EntriesWaiting -= entry->Count + entry->Subdirectories.Size();
  if (entry->Listing != 0) {
    const int code = entry->Listing;
    DropWaiting(ahead, at);
    ahead.Blocked = true;
    if (code == ENOMEM) throw std::bad_alloc();
    return false;
  }
  at.Next = entry->Index + 1;
  ahead.FilesQueued += entry->Count;
  ahead.EntriesQueued += entry->Count + entry->Subdirectories.Size();
  const DirectoryAhead& queued = *entry;
  ahead.Queue.push_back(std::move(entry));
  ahead.Positions.push_back(AheadPosition{
      queued.Subdirectories.Records(), queued.Subdirectories.Size(), 0,
      queued.Id, queued.Depth, &queued, {}});
  return true;
}

// One more directory queued ahead, the next in the walk's order that is no
// loop; false where the look-ahead stops, the walk ends, or the next is in
// the batch being listed.
bool ListNext(ScanContext& scan) {
  WalkAhead& ahead = scan.Coming;
  while (!ahead.Positions.empty() && !ahead.Listing) {
    AheadPosition& at = ahead.Positions.back();
    if (!at.Waiting.empty()) return QueueWaiting(scan, at);
    if (at.Next == at.Size) {
      ahead.Positions.pop_back();
      continue;
    }
    const Subdirectory& sub = *at.Records[at.Next];
    if (OnAheadPath(ahead, sub.Id)) {
      ++at.Next;
      continue;
    }
    if (!ListWaiting(scan)) return false;
  }
  return false;
}

// With the queue emptied, nothing of the walk's place ahead is left to go on
// from: the next look-ahead starts again where the pass stands.
void ForgetPositions(WalkAhead& ahead) {
  AbandonBatch(ahead);
  for (AheadPosition& at : ahead.Positions) DropWaiting(ahead, at);
  ahead.Positions.clear();
  ahead.Valid = false;
  ahead.FilesQueued = 0;
  ahead.EntriesQueued = 0;
  ahead.Begun = 0;
  ahead.HandNext = nullptr;
}

}  // namespace

DirectoryAhead::~DirectoryAhead() {
  FreeRecords(Services, Files);
  if (Where.Handle != InCurrentDirectory) Services.CloseDirectory(Where.Handle);
}

WalkAhead::WalkAhead(DosServices& services) : Services(services) {}

WalkAhead::~WalkAhead() { ReleaseDirectoriesAhead(*this); }

int HeldAhead(const WalkAhead& ahead, DirId id, const std::string& path) {
  const size_t first = ahead.HereInQueue ? 1 : 0;
  if (ahead.Queue.size() <= first) return InCurrentDirectory;
  const DirectoryAhead& next = *ahead.Queue[first];
  if (next.Id != id || next.Where.Path != path) return InCurrentDirectory;
  return next.Where.Handle;
}

bool TakeDirectoryAhead(ScanContext& scan, uint64_t& count) {
  WalkAhead& ahead = scan.Coming;
  ahead.HereHanded = false;
  if (ahead.Queue.empty() || ahead.Levels == nullptr) {
    DropDirectoriesAhead(scan);
    return false;
  }
  DirectoryAhead& first = *ahead.Queue.front();
  if (first.Id != ahead.HereId || first.Where.Path != scan.BuiltPath) {
    DropDirectoriesAhead(scan);
    return false;
  }
  scan.FileList = first.Files;
  first.Files = nullptr;
  count = first.Count;
  scan.Subdirectories.Take(first.Subdirectories);
  scan.ListingFailure = 0;
  ahead.FilesQueued -= count;
  ahead.EntriesQueued -= count + scan.Subdirectories.Size();
  ahead.HereInQueue = true;
  ahead.HereHanded = ahead.Begun > 0;
  if (ahead.Begun == 0) {
    ahead.Begun = 1;
    ahead.HandNext = scan.FileList;
    ahead.HandIn = &first.Where;
  }
  return true;
}

// The memory the look-ahead holds is the threads' (file_list.h): where it
// runs out, what it holds goes, and the run goes on as --jobs=1 goes. A
// batch being listed is left to its threads while the workers have the
// files of more than DirectoriesAheadWait directories queued.
void ListDirectoriesAhead(ScanContext& scan) {
  WalkAhead& ahead = scan.Coming;
  if (!scan.Walk || scan.Jobs < 2 || ahead.Levels == nullptr) return;
  try {
    for (;;) {
      if (ahead.Listing) {
        if (QueuedAhead(ahead) > DirectoriesAheadWait && !BatchListed(ahead)) return;
        CollectBatch(ahead);
      } else if (ahead.Valid && QueuedAhead(ahead) > DirectoriesAheadRefill) {
        return;
      }
      if (!ahead.Valid) StartPositions(scan);
      while (!ahead.Blocked && QueuedAhead(ahead) < DirectoriesAheadLimit &&
             ahead.EntriesQueued < EntriesAheadLimit && ListNext(scan)) {
      }
      if (!ahead.Listing || QueuedAhead(ahead) > DirectoriesAheadWait) return;
    }
  } catch (const std::bad_alloc&) {
    static_cast<void>(GoOnWithoutThreads(scan));
  }
}

void DropDirectoriesAhead(ScanContext& scan) {
  WalkAhead& ahead = scan.Coming;
  if (scan.Workers != nullptr) EndAhead(*scan.Workers);
  const size_t keep = ahead.HereInQueue ? 1 : 0;
  while (ahead.Queue.size() > keep) ahead.Queue.pop_back();
  ForgetPositions(ahead);
  ahead.Blocked = false;
}

void StopListersAhead(WalkAhead& ahead) {
  ForgetHeldMemory(&ahead);
  AbandonBatch(ahead);
  ahead.Listers.reset();
}

void ReleaseDirectoriesAhead(WalkAhead& ahead) {
  StopListersAhead(ahead);
  ahead.Queue.clear();
  ahead.HereInQueue = false;
  ForgetPositions(ahead);
}

void StartHandOut(ScanContext& scan) {
  WalkAhead& ahead = scan.Coming;
  scan.Here.Path = scan.BuiltPath;
  scan.Here.Handle = InCurrentDirectory;
  ahead.Begun = 0;
  ahead.HandNext = scan.FileList;
  ahead.HandIn = &scan.Here;
}

void HandOutAhead(ScanContext& scan) {
  WalkAhead& ahead = scan.Coming;
  FileWorkers& workers = *scan.Workers;
  // The run took back what they hold: the pass reports the rest itself.
  if (RanOutOfMemory(workers)) return;
  for (;;) {
    if (ahead.HandNext != nullptr) {
      ahead.HandNext = HandOut(workers, ahead.HandNext, ahead.HandIn);
      if (ahead.HandNext != nullptr) return;
    }
    if (ahead.Begun == ahead.Queue.size()) return;
    DirectoryAhead& next = *ahead.Queue[ahead.Begun++];
    ahead.HandNext = next.Files;
    ahead.HandIn = &next.Where;
  }
}

const FileRecord* HandingHere(const ScanContext& scan) {
  const WalkAhead& ahead = scan.Coming;
  return ahead.Begun == (ahead.HereInQueue ? 1u : 0u) ? ahead.HandNext : nullptr;
}

bool HandedBeyond(const ScanContext& scan) {
  const WalkAhead& ahead = scan.Coming;
  return ahead.Begun > (ahead.HereInQueue ? 1u : 0u);
}

void EndDirectoryAhead(ScanContext& scan) {
  WalkAhead& ahead = scan.Coming;
  if (!ahead.HereInQueue) {
    if (ahead.Begun == 0) ahead.HandNext = nullptr;
    return;
  }
  DirectoryAhead& here = *ahead.Queue.front();
  // The look-ahead reaches the rest of its subdirectories from the
  // current directory, as it does any directory of the walk's path.
  for (AheadPosition& at : ahead.Positions) {
    if (at.Entry == &here) at.Entry = nullptr;
  }
  ahead.Queue.erase(ahead.Queue.begin());
  ahead.HereInQueue = false;
  if (ahead.Begun > 0 && --ahead.Begun == 0) ahead.HandNext = nullptr;
}
