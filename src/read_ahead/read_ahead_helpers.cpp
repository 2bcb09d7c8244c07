#include "read_ahead/read_ahead_helpers.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <iterator>
#include <memory>

#include "platform/directory_rules.h"
#include "platform/listed_file.h"
#include "platform/status_queries.h"
#include "read_ahead/page_cache.h"

namespace {

constexpr uint64_t Page = 4096;

uint64_t Pages(uint64_t bytes) { return (bytes + Page - 1) / Page * Page; }

// A directory opened for reading ahead has nothing to lose at its close.
void CloseQuietly(int fd) { static_cast<void>(close(fd)); }

// What a name of a listing can be, by the type its directory gives it: a
// link or an unknown type takes a status query first, so that nothing but
// a regular file is ever opened.
enum class Kind { Skip, File, Directory };

Kind KindOf(int dirFd, const char* name, unsigned char type) {
#ifdef _DIRENT_HAVE_D_TYPE
  if (type == DT_REG) return Kind::File;
  if (type == DT_DIR) return Kind::Directory;
  if (type != DT_LNK && type != DT_UNKNOWN) return Kind::Skip;
#else
  static_cast<void>(type);
#endif
  struct stat st;
  if (fstatat(dirFd, name, &st, 0) != 0) return Kind::Skip;
  if (S_ISREG(st.st_mode)) return Kind::File;
  return Kind::Skip;
}

}  // namespace

#ifndef TROVIK_READ_AHEAD_THREADS
#define TROVIK_READ_AHEAD_THREADS 4
#endif

unsigned BuiltHelperThreads() { return TROVIK_READ_AHEAD_THREADS; }

ReadAheadHelpers::~ReadAheadHelpers() { Stop(); }

// The threads block every signal, so that a break always reaches the run
// itself. A thread that cannot be made (a limit of threads or of memory)
// leaves the run with those made so far, or none.
bool ReadAheadHelpers::Start() {
  if (Tried) return Running();
  Tried = true;
  // A process that may hold few descriptors leaves them all to the run
  // (HelperDescriptorsNeeded).
  struct rlimit files {};
  if (Settings.Threads == 0 || getrlimit(RLIMIT_NOFILE, &files) != 0 ||
      files.rlim_cur < HelperDescriptorsNeeded) {
    return false;
  }
  // The helpers call little more than open, fstat, readdir and close: a
  // small stack is plenty.
  try {
    Names.resize(HelperNamesQueued);
    Threads.Start(Settings.MakeThread, SmallStackSize, Settings.Threads,
                  ThreadMain, this);
  } catch (const std::bad_alloc&) {
    return false;
  }
  return Running();
}

void ReadAheadHelpers::Stop() {
  {
    std::lock_guard<std::mutex> hold(Lock);
    Stopping = true;
  }
  WorkCame.notify_all();
  Threads.Join();
  for (KeptDir& dir : Kept) {
    if (dir.Fd >= 0) CloseQuietly(dir.Fd);
    dir = KeptDir();
  }
}

void ReadAheadHelpers::Expect(uint64_t bytesPerFile) {
  BytesPerFile = bytesPerFile;
}

// The current directory is opened once for all the jobs that name its
// entries; with every place taken, the farthest subdirectories waiting
// give theirs up.
int ReadAheadHelpers::CurrentDir() {
  if (Current >= 0) return Current;
  int fd = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return -1;
  int dir = KeepDirectory();
  while (dir < 0 && !Directories.empty()) {
    DropLastDirectory();
    dir = KeepDirectory();
  }
  if (dir < 0) {
    CloseQuietly(fd);
    return -1;
  }
  Kept[dir].Fd = fd;
  Current = dir;
  return dir;
}

int ReadAheadHelpers::KeepDirectory() {
  for (size_t i = 0; i < HelperDirectoriesKept; ++i) {
    if (Kept[i].Users == 0 && Kept[i].Fd < 0) {
      Kept[i].Users = 1;
      return static_cast<int>(i);
    }
  }
  return -1;
}

void ReadAheadHelpers::Release(int dir) {
  KeptDir& kept = Kept[dir];
  if (--kept.Users > 0) return;
  CloseQuietly(kept.Fd);
  kept.Fd = -1;
}

void ReadAheadHelpers::DropLastDirectory() {
  if (Directories.back().State == DirState::Pending) --PendingDirectories;
  Release(Directories.back().Dir);
  if (InsertAt == std::prev(Directories.end())) InsertAt = Directories.end();
  Directories.pop_back();
}

// Memory for the helpers that runs out only leaves them without work.
bool ReadAheadHelpers::TakesListing(const FileMasks& masks) {
  if (!Running()) return false;
  std::lock_guard<std::mutex> hold(Lock);
  if (!Mask || *Mask != masks) {
    try {
      Mask = std::make_shared<const FileMasks>(masks);
    } catch (const std::bad_alloc&) {
      Mask.reset();
    }
  }
  Handed = Mask && BytesPerFile > 0 && !CurrentReadAhead && CurrentDir() >= 0;
  Missed = false;
  return Handed;
}

bool ReadAheadHelpers::ReadCurrentAhead() {
  if (!Running()) return false;
  std::lock_guard<std::mutex> hold(Lock);
  return CurrentReadAhead;
}

bool ReadAheadHelpers::ListingFetched() {
  if (!Running()) return false;
  std::lock_guard<std::mutex> hold(Lock);
  return CurrentReadAhead || (Handed && !Missed);
}

// A name that finds no place is one whose bytes the helpers will not ask
// for: the plan's files are handed too, then.
void ReadAheadHelpers::Hand(const char* name, unsigned char type) {
  size_t length = std::strlen(name);
  {
    std::lock_guard<std::mutex> hold(Lock);
    int dir = CurrentDir();
    if (NamesCount == Names.size() || length >= sizeof(RunningJob::Name) || dir < 0) {
      Missed = true;
      return;
    }
    NameJob& job = Names[(NamesFirst + NamesCount) % Names.size()];
    try {
      job.Name.assign(name, length);
    } catch (const std::bad_alloc&) {
      Missed = true;
      return;
    }
    job.Type = type;
    job.Dir = dir;
    ++Kept[dir].Users;
    ++NamesCount;
    // A helper at work takes the name when it is done. An idle one is
    // woken, at a system call's cost to the listing, for the first name
    // that waits, and then only once a few more wait than helpers work.
    if (Waiting == 0 || (NamesCount > 1 && NamesCount < Busy + HelperNamesPerWaking)) {
      return;
    }
  }
  WorkCame.notify_one();
}

void ReadAheadHelpers::SubdirectoriesFollow() {
  std::lock_guard<std::mutex> hold(Lock);
  InsertAt = Directories.begin();
}

// The subdirectories of the current one come before everything waiting:
// in the walk, the whole of the current directory's tree comes before its
// siblings and theirs.
void ReadAheadHelpers::WillEnter(const std::string& name, DirId id) {
  if (!Running()) return;
  {
    std::lock_guard<std::mutex> hold(Lock);
    if (!Mask || BytesPerFile == 0) return;
    int dir = CurrentDir();
    if (dir < 0) return;
    if (Directories.size() == HelperDirectoriesQueued) {
      if (InsertAt == Directories.end()) return;
      DropLastDirectory();
    }
    try {
      DirJob job;
      job.Name = name;
      job.Id = id;
      job.Dir = dir;
      Directories.insert(InsertAt, std::move(job));
      ++PendingDirectories;
    } catch (const std::bad_alloc&) {
      return;
    }
    ++Kept[dir].Users;
  }
  WorkCame.notify_one();
}

// Every subdirectory waiting before the one entered is one the walk has
// passed by. A directory the helpers read whole needs no names handed.
void ReadAheadHelpers::Entered(DirId id) {
  if (!Running()) return;
  std::lock_guard<std::mutex> hold(Lock);
  LeaveCurrent();
  auto found = std::find_if(Directories.begin(), Directories.end(),
                            [&](const DirJob& job) { return job.Id == id; });
  if (found == Directories.end()) return;
  CurrentReadAhead = found->State == DirState::Done;
  ++found;
  for (auto job = Directories.begin(); job != found; ++job) {
    if (job->State == DirState::Pending) --PendingDirectories;
    Release(job->Dir);
  }
  Directories.erase(Directories.begin(), found);
  InsertAt = Directories.begin();
}

void ReadAheadHelpers::Left() {
  if (!Running()) return;
  std::lock_guard<std::mutex> hold(Lock);
  LeaveCurrent();
}

void ReadAheadHelpers::LeaveCurrent() {
  if (Current >= 0) Release(Current);
  Current = -1;
  CurrentReadAhead = false;
  Handed = false;
}

// Only subdirectories wait for room; names are taken without it.
void ReadAheadHelpers::Opened(uint64_t size) {
  if (!Running()) return;
  bool before = HasRoom();
  uint64_t bytes = Pages(std::min({size, BytesPerFile.load(), ReadAheadBytes}));
  uint64_t files = FilesAhead.load();
  while (files > 0 && !FilesAhead.compare_exchange_weak(files, files - 1)) {
  }
  uint64_t ahead = BytesAhead.load();
  while (ahead > 0 &&
         !BytesAhead.compare_exchange_weak(ahead, ahead - std::min(ahead, bytes))) {
  }
  if (before || !HasRoom()) return;
  {
    std::lock_guard<std::mutex> hold(Lock);
    if (Waiting == 0 || PendingDirectories == 0) return;
  }
  WorkCame.notify_all();
}

bool ReadAheadHelpers::HasRoom() const {
  return FilesAhead.load() < HelperFilesAhead &&
         BytesAhead.load() < HelperBytesAhead;
}

void ReadAheadHelpers::ThreadMain(void* self, size_t) {
  static_cast<ReadAheadHelpers*>(self)->Work();
}

// Names first: the listing they come from waits for them now, while a
// subdirectory waits only for the walk to reach it. The helper holds the
// directory it finds the job's entry in until the job ends, so that the
// run may pass the job by meanwhile.
bool ReadAheadHelpers::ClaimJob(RunningJob& job) {
  if (NamesCount > 0) {
    NameJob& name = Names[NamesFirst];
    NamesFirst = (NamesFirst + 1) % Names.size();
    --NamesCount;
    job.IsDirectory = false;
    job.Type = name.Type;
    job.Dir = name.Dir;
    std::memcpy(job.Name, name.Name.c_str(), name.Name.size() + 1);
    return true;
  }
  if (!HasRoom()) return false;
  if (!Mask) return false;
  for (DirJob& dir : Directories) {
    if (dir.State != DirState::Pending || dir.Name.size() >= sizeof job.Name) continue;
    dir.State = DirState::Claimed;
    --PendingDirectories;
    job.IsDirectory = true;
    job.Id = dir.Id;
    job.Dir = dir.Dir;
    std::memcpy(job.Name, dir.Name.c_str(), dir.Name.size() + 1);
    ++Kept[dir.Dir].Users;
    return true;
  }
  return false;
}

void ReadAheadHelpers::Work() {
  std::unique_lock<std::mutex> hold(Lock);
  for (;;) {
    RunningJob job;
    ++Waiting;
    WorkCame.wait(hold, [&] { return Stopping || ClaimJob(job); });
    --Waiting;
    if (Stopping) return;
    ++Busy;
    int dirFd = Kept[job.Dir].Fd;
    hold.unlock();
    if (!job.IsDirectory) {
      FetchName(dirFd, job.Name, job.Type);
      hold.lock();
    } else {
      bool whole = FetchDirectory(dirFd, job.Name, job.Id);
      hold.lock();
      ++DirectoriesRead;
      for (DirJob& dir : Directories) {
        if (dir.Id == job.Id && dir.State == DirState::Claimed) {
          dir.State = whole ? DirState::Done : DirState::Abandoned;
          break;
        }
      }
    }
    Release(job.Dir);
    --Busy;
    if (Busy == 0 && NamesCount == 0 && Watching > 0) AllDone.notify_all();
  }
}

// A file's status comes with its open; its bytes are asked for while the
// helpers are within their bound.
void ReadAheadHelpers::FetchName(int dirFd, const char* name,
                                 unsigned char type) {
  Kind kind = KindOf(dirFd, name, type);
  if (kind == Kind::Directory) {
    struct stat st;
    static_cast<void>(fstatat(dirFd, name, &st, AT_SYMLINK_NOFOLLOW));
    return;
  }
  if (kind != Kind::File) return;
  int fd = -1;
  uint64_t size = 0;
  if (OpenListedFile(name, fd, size, dirFd) != 0) return;
  ++FilesOpened;
  uint64_t bytes = std::min({size, BytesPerFile.load(), ReadAheadBytes});
  bool advise = bytes > 0 && HasRoom();
  if (bytes > 0 && !advise) Missed = true;
  if (advise) {
    ++FilesAhead;
    BytesAhead += Pages(bytes);
    ++FilesAdvised;
  }
  if (advise) AdviseWillNeed(fd, bytes);
  CloseListedFile(fd);
}

// The listing of a subdirectory, as the run's searches will read it: its
// files that the mask takes are fetched as names, its subdirectories get
// the status query the recursion's search will make. False when it was
// cut short: by the bound, the stop, or a failure.
bool ReadAheadHelpers::FetchDirectory(int parentFd, const char* name,
                                      DirId id) {
  int fd = openat(parentFd, name,
                  O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st;
  if (fstat(fd, &st) != 0 || IdOf(st) != id) {
    CloseQuietly(fd);
    return false;
  }
  DIR* listing = fdopendir(fd);
  if (listing == nullptr) {
    CloseQuietly(fd);
    return false;
  }
  // The job's own hold on the mask: the run may set another meanwhile.
  std::shared_ptr<const FileMasks> mask;
  {
    std::lock_guard<std::mutex> hold(Lock);
    mask = Mask;
  }
  bool whole = true;
  for (;;) {
    errno = 0;
    const dirent* found = readdir(listing);
    if (found == nullptr) {
      whole = errno == 0;
      break;
    }
    if (found->d_name[0] == '.') continue;
    if (Stopping || !HasRoom()) {
      whole = false;
      break;
    }
#ifdef _DIRENT_HAVE_D_TYPE
    unsigned char type = found->d_type;
#else
    unsigned char type = 0;
#endif
    if (mask->Takes(found->d_name)) {
      FetchName(dirfd(listing), found->d_name, type);
    } else if (KindOf(dirfd(listing), found->d_name, type) == Kind::Directory) {
      struct stat sub;
      static_cast<void>(fstatat(dirfd(listing), found->d_name, &sub,
                                AT_SYMLINK_NOFOLLOW));
    }
  }
  // Opened for listing only, the directory has nothing to lose at its close.
  static_cast<void>(closedir(listing));
  return whole;
}

void ReadAheadHelpers::WaitUntilIdle() {
  std::unique_lock<std::mutex> hold(Lock);
  ++Watching;
  AllDone.wait(hold, [&] {
    if (!Running() || Stopping) return true;
    bool dirsLeft = HasRoom() && PendingDirectories > 0;
    return Busy == 0 && NamesCount == 0 && !dirsLeft;
  });
  --Watching;
}

ReadAheadCounts ReadAheadHelpers::Counts() {
  std::lock_guard<std::mutex> hold(Lock);
  ReadAheadCounts counts;
  counts.Threads = static_cast<unsigned>(Threads.Size());
  counts.FilesOpened = FilesOpened;
  counts.FilesAdvised = FilesAdvised;
  counts.DirectoriesRead = DirectoriesRead;
  return counts;
}
