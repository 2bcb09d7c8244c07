#pragma once
// The status queries of a listing's names, asked from a few threads at
// once. The run reads a batch of names, the threads and the run itself ask
// their status a chunk at a time, and the run delivers the entries in the
// order it read them, each as soon as its own chunk is done. A thread is
// woken once a batch at most, and the run never depends on one: a chunk
// that no thread has taken is asked by the run, and a run that gets no
// thread asks every one itself.

#include <pthread.h>

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/dos_services.h"

// What the status queries of one name found.
struct NameStatus {
  bool Found = false;    // the name's own status was had
  bool ViaLink = false;  // the name is a symbolic link
  // Of what a link leads to, where that could be asked; of the name
  // itself otherwise.
  uint32_t Mode = 0;
  uint64_t Size = 0;
  int64_t MTime = 0;
  DirId Id;
};

// The status of the entry `name` of the directory `dirFd`: its own
// (fstatat without following it) and, for a link, that of what it leads
// to; the same two calls whichever thread asks.
NameStatus StatusOf(int dirFd, const char* name);

// A batch holds at most this many names and this many bytes of them, so
// that a listing of any size takes the same memory; at 1024 names a
// thread's wake costs little beside its share, and a batch of (d)'s tiny
// files is read in about a millisecond.
constexpr size_t StatusBatchNames = 1024;
constexpr size_t StatusBatchBytes = 64 * 1024;
// What a thread takes at a time: enough that taking costs little, few
// enough that the run seldom waits for one chunk while others are done.
constexpr size_t StatusChunkNames = 32;
// A smaller batch is asked on the run's thread alone: its threads' wakes
// would cost more than their share saves.
constexpr size_t StatusThreadsFrom = 128;
// Threads beside the run's own, at most, whatever --jobs allows: more
// gained nothing over a directory of 100,000 files.
constexpr size_t StatusThreadsLimit = 7;

using MakeThreadCall = int (*)(pthread_t*, const pthread_attr_t*,
                               void* (*)(void*), void*);

class StatusQueries {
 public:
  explicit StatusQueries(MakeThreadCall makeThread) : MakeThread(makeThread) {}
  ~StatusQueries();
  StatusQueries(const StatusQueries&) = delete;
  StatusQueries& operator=(const StatusQueries&) = delete;

  // How many threads may ask beside the run's own; 0, the start: none.
  // The threads are made at the first batch that needs them.
  void Allow(size_t threads);
  // Whether a listing takes its names in batches: threads are allowed,
  // the system did not refuse every one, and the batch's memory was had
  // (once, kept for every later listing).
  bool Batched();
  // Adds a name to the batch; false when the batch has no room for it.
  bool Add(const char* name);
  size_t Count() const { return Names; }
  const char* NameAt(size_t i) const { return Bytes.get() + Slots[i].At; }
  // The status queries of the batch's names, entries of the directory
  // `dirFd`, begin.
  void Ask(int dirFd);
  // The status of the batch's i-th name. The run asks the chunks no thread
  // has taken meanwhile, and waits only for one a thread is asking.
  const NameStatus& Await(size_t i);
  // The batch ends, also when its delivery is cut short: the chunks no one
  // has taken are dropped, those taken are waited for, so that no thread
  // still reads a name or the directory when the listing lets them go,
  // and the batch is empty for the next.
  void Finish();

  // The threads made so far; for the tests.
  size_t Threads() const { return Made.size(); }

 private:
  struct Slot {
    uint32_t At = 0;  // where the name begins in Bytes
    NameStatus Status;
  };

  // A chunk of the batch of so many names.
  struct Taken {
    size_t Chunk = 0;
    size_t Names = 0;
  };

  static void* ThreadMain(void* self);
  void Work();
  bool Start();
  bool TakeChunk(Taken& taken);
  void AskChunk(Taken taken);
  void WaitFor(size_t chunk);

  MakeThreadCall MakeThread;
  size_t Allowed = 0;
  bool Tried = false;     // threads were asked of the system
  bool Refused = false;   // none was made, or no memory for the batch
  std::vector<pthread_t> Made;

  std::unique_ptr<Slot[]> Slots;
  std::unique_ptr<char[]> Bytes;
  std::unique_ptr<std::atomic<bool>[]> Done;  // one a chunk
  size_t Names = 0;  // in the batch
  size_t Used = 0;   // of Bytes
  int DirFd = -1;

  // The batch's names (high 32 bits) and the next chunk to take (low 32
  // bits), in one word, so that a thread takes a chunk only of the batch
  // that the word was set for, and never one past its end.
  std::atomic<uint64_t> Claim{0};

  std::mutex Lock;
  std::condition_variable WorkCame;   // a batch, or the stop
  std::condition_variable ChunkDone;  // for the run, when it waits
  uint64_t Generation = 0;            // batches the threads were woken for
  bool Stopping = false;
  std::atomic<bool> RunWaits{false};
};
