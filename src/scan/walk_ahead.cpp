#include "scan/walk_ahead.h"

#include <cerrno>
#include <new>
#include <utility>

#include "scan/file_list.h"
#include "scan/file_workers.h"
#include "scan/scan_context.h"

std::string PathBelow(const std::string& path, const std::string& name) {
  return path == "/" ? "/" + name : path + "/" + name;
}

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

void CloseEntry(DosServices& services, DirectoryAhead& entry) {
  FreeRecords(services, entry.Files);
  entry.Subdirectories.Clear();
  if (entry.Where.Handle != InCurrentDirectory) {
    services.CloseDirectory(entry.Where.Handle);
  }
  entry.Where.Handle = InCurrentDirectory;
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
        level.Next, level.Id, depth, nullptr});
  }
  ahead.Positions.push_back(AheadPosition{
      scan.Subdirectories.Records(), scan.Subdirectories.Size(), 0,
      ahead.HereId, levels.size(), nullptr});
  ahead.Valid = true;
  ahead.Blocked = false;
}

// The entry's files and subdirectories, as the pass's own listing gathers
// them, each record telling the workers where it lies. No break is looked
// at here: the run's check points are the pass's, wherever it stands.
int ListEntry(ScanContext& scan, DirectoryAhead& entry) {
  WalkAhead& ahead = scan.Coming;
  const size_t room = EntriesAheadLimit - ahead.EntriesQueued;
  size_t held = 0;
  auto count = [&] {
    if (++held > room) throw ListingTooLong{};
  };
  FileRecord** tail = &entry.Files;
  const EntrySink walk = [&](DirEntry& found) {
    if (!QualifiesForWalk(found)) return;
    count();
    if (!entry.Subdirectories.Add(found)) throw std::bad_alloc();
  };
  const int code = scan.Io.Services.SearchOpenDirectory(
      entry.Where.Handle, scan.Masks, OrdinaryFiles,
      [&](DirEntry& found) {
        count();
        static_cast<void>(AppendFileRecord(scan.Io, found, tail));
        ++entry.Count;
      },
      scan.Tuning.ListingThreads, &walk);
  if (code != 0) return code;
  entry.Files = SortFileList(entry.Files, entry.Count);
  entry.Subdirectories.Sort();
  return 0;
}

// The subdirectory `sub` of the position `at`, opened through its parent's
// handle or relative to the current directory, listed and queued. False
// where it cannot be listed whole: the look-ahead stops there.
bool ListOne(ScanContext& scan, AheadPosition& at, const Subdirectory& sub) {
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
  ahead.Queue.push_back(std::make_unique<DirectoryAhead>(services));
  DirectoryAhead& entry = *ahead.Queue.back();
  entry.Id = sub.Id;
  entry.Depth = at.Depth + 1;
  entry.Where.Path = PathBelow(parent, sub.Name);
  int handle = InCurrentDirectory;
  int code = services.OpenListedDirectory(from, path, sub.Id, handle);
  if (code == 0) {
    entry.Where.Handle = handle;
    try {
      code = ListEntry(scan, entry);
    } catch (const ListingTooLong&) {
      code = EFBIG;
    }
  }
  if (code == ENOMEM) throw std::bad_alloc();
  if (code != 0) {
    CloseEntry(services, entry);
    ahead.Queue.pop_back();
    ahead.Blocked = true;
    return false;
  }
  ++at.Next;
  ahead.FilesQueued += entry.Count;
  ahead.EntriesQueued += entry.Count + entry.Subdirectories.Size();
  ahead.Positions.push_back(AheadPosition{
      entry.Subdirectories.Records(), entry.Subdirectories.Size(), 0,
      entry.Id, entry.Depth, &entry});
  return true;
}

// One more directory listed ahead, the next in the walk's order that is
// no loop; false where the look-ahead stops or the walk ends.
bool ListNext(ScanContext& scan) {
  WalkAhead& ahead = scan.Coming;
  while (!ahead.Positions.empty()) {
    AheadPosition& at = ahead.Positions.back();
    if (at.Next == at.Size) {
      ahead.Positions.pop_back();
      continue;
    }
    const Subdirectory& sub = *at.Records[at.Next];
    if (OnAheadPath(ahead, sub.Id)) {
      ++at.Next;
      continue;
    }
    return ListOne(scan, at, sub);
  }
  return false;
}

// With the queue emptied, nothing of the walk's place ahead is left to go on
// from: the next look-ahead starts again where the pass stands.
void ForgetPositions(WalkAhead& ahead) {
  ahead.Positions.clear();
  ahead.Valid = false;
  ahead.FilesQueued = 0;
  ahead.EntriesQueued = 0;
  ahead.Begun = 0;
  ahead.HandNext = nullptr;
}

}  // namespace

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
// runs out, what it holds goes, and the run goes on as --jobs=1 goes.
void ListDirectoriesAhead(ScanContext& scan) {
  WalkAhead& ahead = scan.Coming;
  if (!scan.Walk || scan.Jobs < 2 || ahead.Levels == nullptr) return;
  if (ahead.Valid && QueuedAhead(ahead) > DirectoriesAheadRefill) return;
  try {
    if (!ahead.Valid) StartPositions(scan);
    while (!ahead.Blocked && QueuedAhead(ahead) < DirectoriesAheadLimit &&
           ahead.EntriesQueued < EntriesAheadLimit && ListNext(scan)) {
    }
  } catch (const std::bad_alloc&) {
    static_cast<void>(GoOnWithoutThreads(scan));
  }
}

void DropDirectoriesAhead(ScanContext& scan) {
  WalkAhead& ahead = scan.Coming;
  if (scan.Workers != nullptr) EndAhead(*scan.Workers);
  const size_t keep = ahead.HereInQueue ? 1 : 0;
  while (ahead.Queue.size() > keep) {
    CloseEntry(ahead.Services, *ahead.Queue.back());
    ahead.Queue.pop_back();
  }
  ForgetPositions(ahead);
  ahead.Blocked = false;
}

void ReleaseDirectoriesAhead(WalkAhead& ahead) {
  for (auto& entry : ahead.Queue) CloseEntry(ahead.Services, *entry);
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
  CloseEntry(ahead.Services, here);
  ahead.Queue.erase(ahead.Queue.begin());
  ahead.HereInQueue = false;
  if (ahead.Begun > 0 && --ahead.Begun == 0) ahead.HandNext = nullptr;
}
