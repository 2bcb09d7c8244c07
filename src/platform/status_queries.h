#pragma once
// The status queries of a listing's names, asked from a few threads at
// once. The run reads a batch of names, the threads ask their status a
// chunk at a time while the run reads the next batch, and the run delivers
// the entries in the order it read them, each as soon as its own chunk is
// done. A thread is woken once a batch at most, and the run never depends
// on one: a chunk that no thread has claimed by the time the run delivers
// it is asked by the run, and a run that gets no thread asks every one.

#include <sys/stat.h>

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <utility>

#include "platform/dos_services.h"
#include "threads/thread_group.h"
#include "threads/wait_point.h"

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
// The identity of the directory or file a status is of.
DirId IdOf(const struct stat& st);

// A batch holds at most this many names and this many bytes of them, so
// that a listing of any size takes the same memory (two batches, about
// 160 KiB each); over 100,000 tiny files, batches of 512 names took the
// listing a fifth longer than 2048, more than 2048 gained little.
constexpr size_t StatusBatchNames = 2048;
constexpr size_t StatusBatchBytes = 64 * 1024;
// What a thread takes at a time: enough that taking costs little, few
// enough that the run seldom waits for one chunk while others are done.
constexpr size_t StatusChunkNames = 32;
// A smaller batch is asked on the run's thread alone: over directories of
// a few dozen files, waking the threads cost more than their share saved.
constexpr size_t StatusThreadsFrom = 128;
// Threads beside the run's own, at most, whatever --jobs allows: the run's
// own reading and delivering then takes longer than their queries, and
// more gained nothing over a directory of 100,000 files.
constexpr size_t StatusThreadsLimit = 7;

class StatusQueries {
 public:
  explicit StatusQueries(ThreadMaker makeThread)
      : MakeThread(std::move(makeThread)) {}
  ~StatusQueries();
  StatusQueries(const StatusQueries&) = delete;
  StatusQueries& operator=(const StatusQueries&) = delete;

  // How many threads may ask beside the run's own; 0, the start: none.
  // The threads are made at the first batch that needs them. Allowing
  // none, with no batch asked, gives back whatever threads were allowed
  // took: the threads end and the batches' memory goes, so that a run
  // left short of memory has it for the listings made on its own thread.
  void Allow(size_t threads);
  // A listing the threads may serve begins, and ends. Between listings
  // their threads and batches are memory held for the run
  // (platform/spare_memory.h): once the run's thread takes it back, no
  // listing of the run is allowed threads again, as with --jobs=1. In the
  // middle of a listing they are not, since the listing reads the batches;
  // a list that memory cuts short is made again without threads.
  void BeginListing();
  void EndListing();
  // Whether a listing takes its names in batches: threads are allowed,
  // the system did not refuse every one, and the batches' memory was had
  // (once, kept for every later listing).
  bool Batched();

  // Two batches take turns: while the run reads the names of one, the
  // threads ask the status of the other's, which the run then delivers.
  // Adds a name, with the type its directory gives it, to the batch being
  // filled; false when the batch has no room.
  bool Add(const char* name, unsigned char type);
  size_t Filled() const { return Batches[Filling].Names; }
  // The status queries of the batch being filled, entries of the
  // directory `dirFd`, begin; it is asked from now on, and the names that
  // follow go to the other batch, which must not be asked still.
  void Ask(int dirFd);
  // The batches asked and not yet finished: none, one or two.
  size_t Asked() const { return InFlight; }

  // The oldest batch asked, the one the run delivers: its names, and the
  // status of its i-th name, for which the run asks the chunks no thread
  // has claimed meanwhile and waits only for one a thread is asking.
  size_t Count() const { return Batches[Oldest].Names; }
  const char* NameAt(size_t i) const;
  const NameStatus& Await(size_t i);
  // Calls each(name, type) for the oldest batch's names from the i-th on,
  // then for those of the batch asked after it: every name read and not
  // yet delivered, in their order.
  template <typename Each>
  void EachWaiting(size_t i, Each each) const;
  // The oldest batch asked ends, also when its delivery is cut short: the
  // chunks no one has claimed are dropped, those claimed are waited for, so
  // that no thread still reads its names or the directory when the
  // listing lets them go, and the batch is empty for the next.
  void Finish();
  // Every batch asked ends as Finish ends one, and the names of the batch
  // being filled are dropped.
  void FinishAll();

  // The threads made so far; for the tests.
  size_t Threads() const { return Group.Size(); }

 private:
  struct Slot {
    uint32_t At = 0;  // where the name begins in Bytes
    unsigned char Type = 0;
    NameStatus Status;
  };
  struct FreeBlock {
    void operator()(void* block) const;
  };
  // The slots, then the chunks' flags, then the names' bytes.
  static size_t SlotBytes();
  static size_t DoneBytes();
  static size_t BlockBytes();
  // The slots, the chunks' flags and the names' bytes share one block.
  struct Batch {
    std::unique_ptr<void, FreeBlock> Block;
    Slot* Slots = nullptr;
    std::atomic<bool>* Done = nullptr;  // one a chunk
    char* Bytes = nullptr;
    size_t Names = 0;  // in the batch
    size_t Used = 0;   // of Bytes
    int DirFd = -1;
    // The batch's names (high 32 bits) and its next chunk to take (low 32
    // bits), in one word, so that a thread takes a chunk only of the
    // names that the word was set for, and never one past their end.
    std::atomic<uint64_t> Claim{0};
  };
  // A chunk of a batch of so many names.
  struct ClaimedChunk {
    Batch* Of = nullptr;
    size_t Chunk = 0;
    size_t Names = 0;
  };

  static void ThreadMain(void* self, size_t);
  void Work();
  bool Start();
  static bool ClaimChunk(Batch& batch, ClaimedChunk& claimed);
  void AskChunk(const ClaimedChunk& claimed);
  void WaitFor(const Batch& batch, size_t chunk);
  void GiveUp();
  static void GiveBackMemory(void* self);

  ThreadMaker MakeThread;
  size_t Allowed = 0;
  bool Tried = false;     // threads were asked of the system
  bool Refused = false;   // none was made, or no memory for the batches
  bool TakenBack = false;  // by the run's thread, for the rest of the run
  ThreadGroup Group;

  Batch Batches[2];
  size_t Filling = 0;   // the batch the names go to
  size_t Oldest = 0;    // the batch asked first, where one is asked
  size_t InFlight = 0;  // batches asked
  // The oldest batch asked, which the threads take chunks of first.
  std::atomic<size_t> First{0};

  std::mutex Lock;
  std::condition_variable WorkCame;  // a batch, or the stop
  uint64_t Generation = 0;           // batches the threads were woken for
  bool Stopping = false;
  WaitPoint ChunkDone;  // where the run waits for a thread's chunk
};

template <typename Each>
void StatusQueries::EachWaiting(size_t i, Each each) const {
  for (size_t n = 0; n < InFlight; ++n) {
    const Batch& batch = Batches[Oldest ^ n];
    for (size_t k = n == 0 ? i : 0; k < batch.Names; ++k) {
      each(batch.Bytes + batch.Slots[k].At, batch.Slots[k].Type);
    }
  }
}
