#pragma once
// Threads that read ahead of the run over a cold disk. They are handed the
// names a listing reads before the listing asks for their status, the
// subdirectories the walk will enter, in the walk's order, and the files
// of a plan the listing left unfetched; they open each
// regular file, ask the kernel for the bytes the run will read of it and
// close it again, and read each subdirectory's listing early. The run
// never waits for them and takes nothing from them: a file they could not
// fetch is read at its turn as without them, and a run that gets no thread
// goes on without any.

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file_masks.h"

#include "platform/dos_services.h"
#include "read_ahead/page_cache.h"
#include "read_ahead/read_ahead_numbers.h"
#include "threads/thread_group.h"

// How the read-ahead reads ahead. The program takes the defaults; a test
// sets what it checks, without the environment having a say.
struct ReadAheadSettings {
  // Helpers when a listed file's data is found not in memory (the
  // program), from the first listing on, or never.
  enum class Helpers { WhenCold, Always, Never } Use = Helpers::WhenCold;
  unsigned Threads = BuiltHelperThreads();
  // Makes each helper's thread: pthread_create, or a stand-in that refuses.
  ThreadMaker MakeThread;
  // Whether a probed file's start is in memory: the page cache's answer,
  // or a test's stand-in that says so without a disk to drop files from.
  bool (*InMemory)(int handle) = StartIsInMemory;
};

// What the helpers did, for the tests.
struct ReadAheadCounts {
  unsigned Threads = 0;
  uint64_t FilesOpened = 0;
  uint64_t FilesAdvised = 0;
  uint64_t DirectoriesRead = 0;
};

class ReadAheadHelpers {
 public:
  explicit ReadAheadHelpers(const ReadAheadSettings& settings)
      : Settings(settings) {}
  ~ReadAheadHelpers();
  ReadAheadHelpers(const ReadAheadHelpers&) = delete;
  ReadAheadHelpers& operator=(const ReadAheadHelpers&) = delete;

  // Makes the threads, the first time only; true when at least one runs.
  bool Start();
  bool Running() const { return Threads.Size() > 0; }

  // The bytes the run reads of each file, at most; 0: nothing to fetch.
  void Expect(uint64_t bytesPerFile);
  // A listing of the current directory with this mask begins: whether
  // its names are to be handed, as they are when helpers run and have not
  // read the directory already.
  bool TakesListing(const FileMasks& masks);
  // A name of the current directory's listing, with the type the
  // directory gives it (DT_UNKNOWN where it gives none).
  void Hand(const char* name, unsigned char type);
  // Whether the helpers read the current directory's listing ahead of the
  // run, and fetched its files.
  bool ReadCurrentAhead();
  // Whether the helpers have asked for the bytes of every file of the
  // current directory's latest listing, or will have by the time they have
  // worked through what they hold.
  bool ListingFetched();
  // The recursion's search of the current directory begins: the
  // subdirectories it will enter come next.
  void SubdirectoriesFollow();
  void WillEnter(const std::string& name, DirId id);
  // The run has entered the listed directory `id`, or left the current
  // directory some other way.
  void Entered(DirId id);
  void Left();
  // The run opened a file of `size` bytes at its turn: what the helpers
  // fetched of it no longer counts against their bound.
  void Opened(uint64_t size);

  // Waits until the helpers have nothing left to do; for the tests.
  void WaitUntilIdle();
  ReadAheadCounts Counts();

 private:
  struct NameJob {
    int Dir = -1;  // index into Kept
    unsigned char Type = 0;
    std::string Name;
  };
  enum class DirState { Pending, Claimed, Done, Abandoned };
  struct DirJob {
    std::string Name;
    DirId Id;
    int Dir = -1;
    DirState State = DirState::Pending;
  };
  // A directory open for the jobs that name its entries; closed when the
  // last of them, and the run, have let it go.
  struct KeptDir {
    int Fd = -1;
    unsigned Users = 0;
  };

  // A job as a helper holds it while it runs, apart from the queues.
  struct RunningJob {
    bool IsDirectory = false;
    unsigned char Type = 0;
    int Dir = -1;
    DirId Id;
    char Name[256] = {};
  };

  static void ThreadMain(void* self, size_t);
  void Work();
  bool ClaimJob(RunningJob& job);
  void FetchName(int dirFd, const char* name, unsigned char type);
  bool FetchDirectory(int parentFd, const char* name, DirId id);
  bool HasRoom() const;
  int CurrentDir();
  int KeepDirectory();
  void Release(int dir);
  void DropLastDirectory();
  void LeaveCurrent();
  void Stop();

  ReadAheadSettings Settings;
  ThreadGroup Threads;
  bool Tried = false;

  std::mutex Lock;
  std::condition_variable WorkCame;  // a job, room, or the stop
  std::condition_variable AllDone;   // for WaitUntilIdle
  std::atomic<bool> Stopping{false};
  unsigned Busy = 0;
  unsigned Waiting = 0;   // helpers waiting for work
  unsigned Watching = 0;  // callers of WaitUntilIdle
  size_t PendingDirectories = 0;
  std::vector<NameJob> Names;  // a ring of HelperNamesQueued
  size_t NamesFirst = 0;
  size_t NamesCount = 0;
  // In the walk's order; a list, which takes no memory while empty and
  // keeps its place for the next subdirectory of the current directory.
  std::list<DirJob> Directories;
  std::list<DirJob>::iterator InsertAt = Directories.end();
  KeptDir Kept[HelperDirectoriesKept];
  int Current = -1;  // the run's current directory in Kept, -1 when none
  bool CurrentReadAhead = false;
  bool Handed = false;  // the current listing's names went to the helpers
  std::atomic<bool> Missed{false};  // and some were not fetched whole
  // The run's mask, as its latest listing had it; none until then.
  std::shared_ptr<const FileMasks> Mask;
  // Apart from the lock, so that a helper's file costs it no wait for
  // the run: the bound may be passed by one file per helper at most.
  std::atomic<uint64_t> BytesPerFile{0};
  std::atomic<uint64_t> FilesAhead{0};
  std::atomic<uint64_t> BytesAhead{0};
  std::atomic<uint64_t> FilesOpened{0};
  std::atomic<uint64_t> FilesAdvised{0};
  uint64_t DirectoriesRead = 0;
};
