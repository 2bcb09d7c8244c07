#include "platform/status_queries.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <chrono>
#include <new>

#include "platform/spare_memory.h"

DirId IdOf(const struct stat& st) {
  return DirId{static_cast<uint64_t>(st.st_dev),
               static_cast<uint64_t>(st.st_ino)};
}

namespace {

// A chunk of a warm listing takes tens of microseconds: the run looks
// again for about as long, giving way to the threads between, before it
// sleeps and a thread has to wake it.
constexpr auto AwakeBeforeSleep = std::chrono::microseconds(50);

constexpr uint64_t NextMask = 0xFFFFFFFFu;

constexpr size_t ChunksOf(uint64_t names) {
  return static_cast<size_t>((names + StatusChunkNames - 1) / StatusChunkNames);
}

}  // namespace

NameStatus StatusOf(int dirFd, const char* name) {
  NameStatus status;
  struct stat st;
  if (fstatat(dirFd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) return status;
  status.Found = true;
  status.ViaLink = S_ISLNK(st.st_mode);
  if (status.ViaLink) {
    struct stat target;
    if (fstatat(dirFd, name, &target, 0) == 0) st = target;
  }
  status.Mode = static_cast<uint32_t>(st.st_mode);
  status.Size = static_cast<uint64_t>(st.st_size);
  status.MTime = static_cast<int64_t>(st.st_mtim.tv_sec);
  status.Id = IdOf(st);
  return status;
}

StatusQueries::~StatusQueries() { GiveUp(); }

// Back to the start: the threads, once joined, may be made again for a
// later listing allowed them, and the system asked again.
void StatusQueries::GiveUp() {
  ForgetHeldMemory(this);
  {
    std::lock_guard<std::mutex> hold(Lock);
    Stopping = true;
  }
  WorkCame.notify_all();
  Group.Join();
  Stopping = false;  // no thread is left to read it
  for (Batch& batch : Batches) batch.Block.reset();
  Tried = false;
  Refused = false;
}

void StatusQueries::Allow(size_t threads) {
  Allowed = TakenBack ? 0 : std::min(threads, StatusThreadsLimit);
  if (Allowed == 0) GiveUp();
}

void StatusQueries::BeginListing() { ForgetHeldMemory(this); }

// Nothing made, nothing to take back.
void StatusQueries::EndListing() {
  if (Group.Size() == 0 && !Batches[0].Block) return;
  HoldMemoryFor(GiveBackMemory, this);
}

// On the run's thread, between listings: the threads wait for a batch and
// end at once.
void StatusQueries::GiveBackMemory(void* self) {
  StatusQueries& queries = *static_cast<StatusQueries*>(self);
  queries.TakenBack = true;
  queries.Allow(0);
}

size_t StatusQueries::SlotBytes() { return StatusBatchNames * sizeof(Slot); }

size_t StatusQueries::DoneBytes() {
  return ChunksOf(StatusBatchNames) * sizeof(std::atomic<bool>);
}

size_t StatusQueries::BlockBytes() {
  return SlotBytes() + DoneBytes() + StatusBatchBytes;
}

// Unmapping a whole mapping of our own cannot fail.
void StatusQueries::FreeBlock::operator()(void* block) const {
  static_cast<void>(munmap(block, BlockBytes()));
}

namespace {

void* MapBlock(size_t size) {
  void* block = mmap(nullptr, size, PROT_READ | PROT_WRITE,
                     MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  return block == MAP_FAILED ? nullptr : block;
}

}  // namespace

// Memory for the batches that runs out leaves the listings serial, as
// they were. It is mapped of its own, not asked of operator new, whose
// exhaustion would give back the memory set aside for the run's end, nor
// of malloc, which would then serve blocks of the size of the one given
// back from its heap: the run without threads would meet another heap
// than a run that never had them.
bool StatusQueries::Batched() {
  if (Allowed == 0 || Refused) return false;
  if (Batches[0].Block) return true;
  for (Batch& batch : Batches) {
    batch.Block.reset(MapBlock(BlockBytes()));
    if (!batch.Block) {
      // The serial listings need none of it.
      for (Batch& made : Batches) made.Block.reset();
      Refused = true;
      return false;
    }
    char* block = static_cast<char*>(batch.Block.get());
    batch.Slots = reinterpret_cast<Slot*>(block);
    for (size_t i = 0; i < StatusBatchNames; ++i) new (&batch.Slots[i]) Slot();
    batch.Done = reinterpret_cast<std::atomic<bool>*>(block + SlotBytes());
    for (size_t chunk = 0; chunk < ChunksOf(StatusBatchNames); ++chunk) {
      new (&batch.Done[chunk]) std::atomic<bool>(false);
    }
    batch.Bytes = block + SlotBytes() + DoneBytes();
  }
  return true;
}

bool StatusQueries::Add(const char* name, unsigned char type) {
  Batch& batch = Batches[Filling];
  size_t length = std::strlen(name) + 1;
  if (batch.Names == StatusBatchNames || StatusBatchBytes - batch.Used < length) {
    return false;
  }
  std::memcpy(batch.Bytes + batch.Used, name, length);
  batch.Slots[batch.Names].At = static_cast<uint32_t>(batch.Used);
  batch.Slots[batch.Names].Type = type;
  ++batch.Names;
  batch.Used += length;
  return true;
}

// The names and the directory are set before the word that lets a thread
// take a chunk of them, and a thread reads them only after it took one.
void StatusQueries::Ask(int dirFd) {
  Batch& batch = Batches[Filling];
  batch.DirFd = dirFd;
  for (size_t chunk = 0; chunk < ChunksOf(batch.Names); ++chunk) {
    batch.Done[chunk].store(false, std::memory_order_relaxed);
  }
  batch.Claim.store(static_cast<uint64_t>(batch.Names) << 32,
                    std::memory_order_release);
  if (InFlight == 0) {
    Oldest = Filling;
    First.store(Oldest);
  }
  ++InFlight;
  Filling ^= 1;
  if (batch.Names < StatusThreadsFrom || !Start()) return;
  {
    std::lock_guard<std::mutex> hold(Lock);
    ++Generation;
  }
  WorkCame.notify_all();
}

const char* StatusQueries::NameAt(size_t i) const {
  const Batch& batch = Batches[Oldest];
  return batch.Bytes + batch.Slots[i].At;
}

const NameStatus& StatusQueries::Await(size_t i) {
  Batch& batch = Batches[Oldest];
  size_t wanted = i / StatusChunkNames;
  while (!batch.Done[wanted].load(std::memory_order_acquire)) {
    ClaimedChunk claimed;
    if (ClaimChunk(batch, claimed)) {
      AskChunk(claimed);
    } else {
      WaitFor(batch, wanted);
    }
  }
  return batch.Slots[i].Status;
}

void StatusQueries::Finish() {
  if (InFlight == 0) return;
  Batch& batch = Batches[Oldest];
  uint64_t claim = batch.Claim.load(std::memory_order_acquire);
  size_t chunks = ChunksOf(claim >> 32);
  while (!batch.Claim.compare_exchange_weak(
      claim, (claim & ~NextMask) | chunks, std::memory_order_acq_rel)) {
    chunks = ChunksOf(claim >> 32);
  }
  size_t claimed = std::min<size_t>(claim & NextMask, chunks);
  for (size_t chunk = 0; chunk < claimed; ++chunk) WaitFor(batch, chunk);
  batch.Names = 0;
  batch.Used = 0;
  --InFlight;
  Oldest ^= 1;
  First.store(Oldest);
}

void StatusQueries::FinishAll() {
  while (InFlight > 0) Finish();
  Batches[Filling].Names = 0;
  Batches[Filling].Used = 0;
}

// Every signal blocked, so that a break always reaches the run's own
// thread. A thread that cannot be made leaves those made before it; with
// none the listings go on serially, as with one thread allowed.
// A thread calls fstatat and little else: a small stack is plenty.
bool StatusQueries::Start() {
  if (Tried) return Group.Size() > 0;
  Tried = true;
  try {
    Group.Start(MakeThread, SmallStackSize, Allowed, ThreadMain, this);
  } catch (const std::bad_alloc&) {
  }
  Refused = Group.Size() == 0;
  return !Refused;
}

void StatusQueries::ThreadMain(void* self, size_t) {
  static_cast<StatusQueries*>(self)->Work();
}

// The oldest batch first, which the run delivers now. A thread woken late
// may find its batch done, or take chunks of a later one: either way it
// takes only what the batch's word lets it.
void StatusQueries::Work() {
  uint64_t seen = 0;
  std::unique_lock<std::mutex> hold(Lock);
  for (;;) {
    WorkCame.wait(hold, [&] { return Stopping || Generation != seen; });
    if (Stopping) return;
    seen = Generation;
    hold.unlock();
    for (;;) {
      size_t first = First.load();
      ClaimedChunk claimed;
      if (!ClaimChunk(Batches[first], claimed) &&
          !ClaimChunk(Batches[first ^ 1], claimed)) {
        break;
      }
      AskChunk(claimed);
    }
    hold.lock();
  }
}

bool StatusQueries::ClaimChunk(Batch& batch, ClaimedChunk& claimed) {
  uint64_t claim = batch.Claim.load(std::memory_order_acquire);
  while ((claim & NextMask) < ChunksOf(claim >> 32)) {
    if (batch.Claim.compare_exchange_weak(claim, claim + 1,
                                          std::memory_order_acq_rel)) {
      claimed.Of = &batch;
      claimed.Chunk = static_cast<size_t>(claim & NextMask);
      claimed.Names = static_cast<size_t>(claim >> 32);
      return true;
    }
  }
  return false;
}

void StatusQueries::AskChunk(const ClaimedChunk& claimed) {
  Batch& batch = *claimed.Of;
  size_t first = claimed.Chunk * StatusChunkNames;
  size_t end = std::min(first + StatusChunkNames, claimed.Names);
  for (size_t i = first; i < end; ++i) {
    batch.Slots[i].Status = StatusOf(batch.DirFd, batch.Bytes + batch.Slots[i].At);
  }
  batch.Done[claimed.Chunk].store(true);
  ChunkDone.Tell(&batch.Done[claimed.Chunk]);
}

void StatusQueries::WaitFor(const Batch& batch, size_t chunk) {
  const std::atomic<bool>& done = batch.Done[chunk];
  ChunkDone.Wait(&done, [&] { return done.load(); }, AwakeBeforeSleep);
}
