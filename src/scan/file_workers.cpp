#include "scan/file_workers.h"

#include <atomic>
#include <cerrno>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "gif/block_walk.h"
#include "gif/byte_reader.h"
#include "gif/walk_check.h"
#include "platform/end_run.h"
#include "platform/spare_memory.h"
#include "scan/file_list.h"
#include "scan/ordering_ring.h"
#include "scan/walk_ahead.h"
#include "threads/thread_group.h"

namespace {

struct alignas(CacheLine) Worker {
  Worker(DosServices& services, const std::atomic<bool>& abandoned)
      : Io(services) {
    Io.Target = OutputChoice::Held;
    Io.Abandoned = &abandoned;
  }

  RunIo Io;
  ByteReader Reader{Io};
  ReportContext Report{Io};
  LzwCheck* Check = nullptr;
};

}  // namespace

// The ring orders the files (ordering_ring.h); each worker reports the
// files of the runs it claims, each in the directory its record names,
// which the pass keeps until the file's turn has ended. What they hold is
// the run's to take back when its own thread finds no memory
// (spare_memory.h): the workers end then, as when one of them runs out.
struct FileWorkers {
  explicit FileWorkers(size_t count) : Ring(count) {}

  WorkerSetup Setup;
  OrderingRing Ring;
  std::vector<std::unique_ptr<Worker>> Workers;
  ThreadGroup Threads;
  std::atomic<bool> OutOfMemory{false};
};

namespace {

// The report of file n, held whole in its place, or nothing of it:
// whatever ended the walk early is met again by the pass, at the file's
// turn, as it would be without workers. Whether it was held whole.
bool ReportAhead(Worker& worker, FileWorkers& pool, size_t n) {
  const WorkerSetup& setup = pool.Setup;
  OrderingRing& ring = pool.Ring;
  if (ring.RecordAt(n).Size >= setup.PassFrom) return false;
  bool gif = false;
  bool whole = false;
  try {
    const FileRecord& record = ring.RecordAt(n);
    const FileDirectory& directory = ring.DirectoryAt(n);
    StartHeldFile(worker.Report, setup.Form, setup.Level, setup.Check,
                  directory.Path, setup.StartDirectory);
    StartFile(worker.Reader, record.Name, directory.Handle);
    gif = WalkFile(worker.Reader, worker.Report, record, setup.Depth,
                   worker.Check);
    whole = worker.Io.Pending.Code == 0;
  } catch (const RunEnded& end) {
    if (end.Failure.Code == ENOMEM) pool.OutOfMemory.store(true);
  } catch (const FileNotRead&) {
    // The pass meets it again at the file's turn, and tells it there.
  } catch (const std::bad_alloc&) {
    pool.OutOfMemory.store(true);
  }
  EndFile(worker.Reader);
  worker.Io.Pending = PendingIoError{};
  if (whole) {
    TakeHeldFile(worker.Report, gif, ring.HeldAt(n));
    ring.TradeRoom(n, worker.Io.ReportBuffer);
    ring.HeldAt(n).BytesRead = worker.Reader.TotalRead;
  }
  worker.Io.ReportBuffer.clear();
  return whole;
}

void WorkerLoop(void* context, size_t index) {
  FileWorkers& pool = *static_cast<FileWorkers*>(context);
  Worker& worker = *pool.Workers[index];
  OrderingRing& ring = pool.Ring;
  ClaimedRun run;
  while (ring.ClaimRun(run)) {
    for (size_t n = run.First; n < run.End && ring.WaitForRoom(n); ++n) {
      ring.Finish(n, ReportAhead(worker, pool, n));
    }
  }
}

void ReleaseWorker(Worker& worker) {
  ReleaseReadBuffer(worker.Reader);
  ReleaseLzwCheck(worker.Io, worker.Check);
  std::string().swap(worker.Io.ReportBuffer);
}

void ReleaseWorkers(FileWorkers& pool) {
  for (auto& worker : pool.Workers) ReleaseWorker(*worker);
}

// A worker and what it keeps; null without memory for them, which is
// then set aside again for the run's end.
std::unique_ptr<Worker> MakeWorker(RunIo& io, FileWorkers& pool) {
  std::unique_ptr<Worker> worker;
  try {
    worker = std::make_unique<Worker>(io.Services, pool.Ring.Abandoned());
    AllocateReadBuffer(worker->Reader, pool.Setup.Depth);
    if (pool.Setup.Check) worker->Check = AllocateLzwCheck(io);
    return worker;
  } catch (const RunEnded&) {
  } catch (const std::bad_alloc&) {
  }
  if (worker != nullptr) {
    ReleaseReadBuffer(worker->Reader);
    ReleaseLzwCheck(io, worker->Check);
  }
  static_cast<void>(SetMemoryAside());
  return nullptr;
}

// On the run's thread, at any moment of the pass but the turn's own
// handling of the ring: the pass then finds OutOfMemory at its next look,
// and touches the ring no more.
void GiveBackWorkersMemory(void* holder) {
  FileWorkers& workers = *static_cast<FileWorkers*>(holder);
  workers.OutOfMemory.store(true);
  workers.Ring.EndAhead();
  workers.Ring.Stop();
  workers.Threads.Join();
  ReleaseWorkers(workers);
  workers.Ring.GiveBackRoom();
}

// Whether the memory of one worker, its stack and its buffers, is to be
// had at all, asked for in one block and given back at once: where it is
// not, nothing of the workers is made, and the heap stays as the run
// without them has it. Free memory alone counts: what other threads hold
// for the run (the listing's) is not taken back to make these.
bool RoomForAWorker(RunIo& io, const WorkerSetup& setup) {
  size_t size = WorkerStackSize + ReadBufferSize + sizeof(FileWorkers);
  if (setup.Check) size += sizeof(LzwCheck);
  void* probe = io.Services.AllocateFree(size);
  if (probe == nullptr) return false;
  io.Services.Release(probe);
  return true;
}

}  // namespace

FileWorkers* StartFileWorkers(RunIo& io, const WorkerSetup& setup,
                              size_t count, const ThreadMaker& make) {
  if (!RoomForAWorker(io, setup)) return nullptr;
  std::unique_ptr<FileWorkers> pool;
  // Everything the workers need is there before the first of them runs:
  // nothing that can fail comes after. Memory for fewer workers makes
  // fewer; none at all leaves every file to the pass, as it would be.
  try {
    pool = std::make_unique<FileWorkers>(count);
    pool->Setup = setup;
    pool->Workers.reserve(count);
  } catch (const std::bad_alloc&) {
    static_cast<void>(SetMemoryAside());
    return nullptr;
  }
  while (pool->Workers.size() < count) {
    std::unique_ptr<Worker> worker = MakeWorker(io, *pool);
    if (worker == nullptr) break;
    pool->Workers.push_back(std::move(worker));  // reserved: cannot throw
  }
  size_t made = 0;
  try {
    made = pool->Threads.Start(make, WorkerStackSize, pool->Workers.size(),
                               WorkerLoop, pool.get());
  } catch (const std::bad_alloc&) {
    static_cast<void>(SetMemoryAside());
  }
  if (made == 0) {
    ReleaseWorkers(*pool);
    return nullptr;
  }
  // The workers no thread could be had for give their memory back now.
  for (size_t i = made; i < pool->Workers.size(); ++i) ReleaseWorker(*pool->Workers[i]);
  pool->Ring.KeepWorkers(made);
  HoldMemoryFor(GiveBackWorkersMemory, pool.get());
  return pool.release();
}

void StopFileWorkers(FileWorkers*& workers) {
  if (workers == nullptr) return;
  ForgetHeldMemory(workers);
  workers->Ring.Stop();
  workers->Threads.Join();
  ReleaseWorkers(*workers);
  delete workers;
  workers = nullptr;
}

const FileRecord* HandOut(FileWorkers& workers, const FileRecord* next,
                          const FileDirectory* directory) {
  return workers.Ring.HandOut(next, directory);
}

HeldFile* WaitForTurn(FileWorkers& workers) {
  if (workers.OutOfMemory.load()) return nullptr;
  HeldFile* held = workers.Ring.WaitForTurn();
  return workers.OutOfMemory.load() ? nullptr : held;
}

void EndTurn(FileWorkers& workers) { workers.Ring.EndTurn(); }

void PauseAhead(FileWorkers& workers) { workers.Ring.Pause(); }

void TakeNextAhead(FileWorkers& workers) { static_cast<void>(workers.Ring.TakeNext()); }

void EndAhead(FileWorkers& workers) { workers.Ring.EndAhead(); }

bool RanOutOfMemory(const FileWorkers& workers) { return workers.OutOfMemory.load(); }
