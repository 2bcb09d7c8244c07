#include "scan/file_workers.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <vector>

#include "gif/block_walk.h"
#include "gif/byte_reader.h"
#include "gif/walk_check.h"
#include "platform/break_flag.h"
#include "platform/end_run.h"
#include "platform/spare_memory.h"
#include "threads/thread_group.h"
#include "threads/wait_point.h"
#include "scan/file_list.h"

namespace {

// The run's own thread looks at the break this often while it sleeps.
constexpr auto BreakLook = std::chrono::milliseconds(20);
// Nor the room for a worker's report.
constexpr auto NoSpin = std::chrono::microseconds(0);
// A wake-up costs the worker a system call, and the pass more: where the
// file is a few of its worker's system calls from done, the pass waits
// for it awake.
constexpr auto SpinTime = std::chrono::microseconds(20);
// Files that may be out per worker: many small files then cost the pass
// a hand-out and the workers a wake-up for hundreds of them.
constexpr size_t FilesPerWorker = 64;
// The reports held of the files done and not yet written, by the memory
// they take: those of up to KeptText count by their number alone, as the
// places bound it; of the larger ones a worker starts a file ahead only
// while they are under HeldBudget, and the file of the turn it always
// starts. With each report under HeldReportLimit, the memory ahead stays
// flat whatever the files: at most a KeptText per place, HeldBudget, and
// a report per worker.
constexpr size_t HeldBudget = 3 * 1024 * 1024;
constexpr size_t KeptText = 4 * 1024;
// A worker takes its share of the files waiting, up to MaxTake in a row,
// so that small files cost few turns of the lock, and large ones, few at a
// time, still go to every worker.
constexpr size_t MaxTake = 16;
// What one thread writes for each file lies apart from what the others
// read for each, so that the line holding it does not travel between the
// processors for every file.
constexpr size_t CacheLine = 64;

size_t CountedBytes(const HeldFile& held) {
  return held.Text.capacity() > KeptText ? held.Text.capacity() : 0;
}

// A file handed out, from the hand-out to the end of its turn. The worker
// sets Done once Whole and Held are the file's; the pass reads them once it
// has seen Done, and clears it at the file's turn.
struct AheadFile {
  const FileRecord* Record = nullptr;
  bool Whole = false;  // Held is the file's whole report
  HeldFile Held;
  std::atomic<bool> Done{false};
};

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

// Files are numbered from 0 in each pass: the file numbered n lies in
// Files[n % Places]. Handed counts the files handed out, Taken those a
// worker took, Turn those the pass has reported:
// Turn <= Taken <= Handed <= Turn + Places.
//
// The lock is taken for many files at a time: by the pass to hand out
// half the places at once, by a worker to take a run of them. Each file's
// end is its Done flag alone, which the pass reads without the lock.
// Whoever must wait sleeps, and only then is woken: the pass at TurnDone
// for the file of its turn (after a short wait awake), a worker on
// WorkReady while nothing is handed out, or at RoomMade while the held
// reports are over their budget; EndAhead on AllIdle.
struct FileWorkers {
  WorkerSetup Setup;
  std::vector<std::unique_ptr<Worker>> Workers;
  ThreadGroup Threads;
  std::unique_ptr<AheadFile[]> Files;
  size_t Places = 0;

  alignas(CacheLine) std::mutex Lock;
  std::condition_variable WorkReady;  // a file handed out, or the end
  std::condition_variable AllIdle;    // for EndAhead
  // Under Lock; Handed is the pass's to change, and so to read without it.
  bool Stopping = false;
  bool Ending = false;  // EndAhead waits for the workers to be idle
  std::string Directory;
  size_t Handed = 0;
  size_t Taken = 0;
  size_t Busy = 0;  // workers inside their files
  size_t Idle = 0;  // workers waiting for a file

  // Without the lock, each stored sequentially consistent for the wait
  // points (wait_point.h). The pass stores Turn for each file, the
  // workers read the others for each.
  alignas(CacheLine) std::atomic<size_t> Turn{0};
  alignas(CacheLine) std::atomic<size_t> HeldBytes{0};  // CountedBytes
  std::atomic<bool> Abandoned{false};
  std::atomic<bool> OutOfMemory{false};
  WaitPoint TurnDone;  // the pass, for the file of its turn
  WaitPoint RoomMade;  // workers, for room for their reports
};

namespace {

AheadFile& Place(FileWorkers& pool, size_t n) { return pool.Files[n % pool.Places]; }

// The file's report, held whole, or nothing of it: whatever ended the walk
// early is met again by the pass, at the file's turn, as it would be
// without workers.
void ReportAhead(Worker& worker, FileWorkers& pool, AheadFile& file) {
  const WorkerSetup& setup = pool.Setup;
  bool gif = false;
  file.Whole = false;
  try {
    StartHeldFile(worker.Report, setup.Form, setup.Level, setup.Check,
                  pool.Directory);
    StartFile(worker.Reader, file.Record->Name);
    gif = WalkFile(worker.Reader, worker.Report, *file.Record, setup.Depth,
                   worker.Check);
    file.Whole = worker.Io.Pending.Code == 0;
  } catch (const RunEnded& end) {
    if (end.Failure.Code == ENOMEM) pool.OutOfMemory.store(true);
  } catch (const std::bad_alloc&) {
    pool.OutOfMemory.store(true);
  }
  EndFile(worker.Reader);
  worker.Io.Pending = PendingIoError{};
  if (file.Whole) TakeHeldFile(worker.Report, gif, file.Held);
  worker.Io.ReportBuffer.clear();
}

bool HasRoom(const FileWorkers& pool, size_t n) {
  return pool.HeldBytes.load() < HeldBudget || pool.Turn.load() == n;
}

// Whether the worker may go on to the file numbered n of its run: there
// is room for its report, or it is the turn's; false once the files are
// taken back.
bool WaitForRoom(FileWorkers& pool, size_t n) {
  pool.RoomMade.Wait(
      &pool.HeldBytes,
      [&] { return pool.Abandoned.load() || HasRoom(pool, n); }, NoSpin);
  return !pool.Abandoned.load(std::memory_order_relaxed);
}

void FinishFile(FileWorkers& pool, AheadFile& file) {
  const size_t counted = CountedBytes(file.Held);
  if (counted > 0) pool.HeldBytes += counted;
  file.Done.store(true);
  pool.TurnDone.Tell(&file);
}

size_t Share(const FileWorkers& pool) {
  size_t waiting = pool.Handed - pool.Taken;
  size_t share = (waiting + pool.Threads.Size() - 1) / pool.Threads.Size();
  return std::min(share, MaxTake);
}

void WorkerLoop(void* context, size_t index) {
  FileWorkers& pool = *static_cast<FileWorkers*>(context);
  Worker& worker = *pool.Workers[index];
  std::unique_lock<std::mutex> lock(pool.Lock);
  for (;;) {
    ++pool.Idle;
    pool.WorkReady.wait(lock, [&] { return pool.Stopping || pool.Taken < pool.Handed; });
    --pool.Idle;
    if (pool.Stopping) return;
    const size_t first = pool.Taken;
    const size_t end = first + Share(pool);
    pool.Taken = end;
    ++pool.Busy;
    lock.unlock();
    for (size_t n = first; n < end && WaitForRoom(pool, n); ++n) {
      AheadFile& file = Place(pool, n);
      ReportAhead(worker, pool, file);
      FinishFile(pool, file);
    }
    lock.lock();
    --pool.Busy;
    if (pool.Busy == 0 && pool.Ending) pool.AllIdle.notify_one();
  }
}

// A held text much longer than most goes back, so that the places keep no
// more memory than small reports need.
void ClearHeld(AheadFile& file) {
  if (file.Held.Text.capacity() > KeptText) {
    std::string().swap(file.Held.Text);
  } else {
    file.Held.Text.clear();
  }
}

void ReleaseWorkers(RunIo& io, FileWorkers& pool) {
  for (auto& worker : pool.Workers) {
    ReleaseReadBuffer(worker->Reader);
    ReleaseLzwCheck(io, worker->Check);
  }
}

// A worker and what it holds; null without memory for them, which is
// then set aside again for the run's end.
std::unique_ptr<Worker> MakeWorker(RunIo& io, FileWorkers& pool) {
  std::unique_ptr<Worker> worker;
  try {
    worker = std::make_unique<Worker>(io.Services, pool.Abandoned);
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

}  // namespace

FileWorkers* StartFileWorkers(RunIo& io, const WorkerSetup& setup,
                              size_t count, const ThreadMaker& make) {
  std::unique_ptr<FileWorkers> pool;
  // Everything the workers need is there before the first of them runs:
  // nothing that can fail comes after. Memory for fewer workers makes
  // fewer; none at all leaves every file to the pass, as it would be.
  try {
    pool = std::make_unique<FileWorkers>();
    pool->Setup = setup;
    pool->Places = FilesPerWorker * count;
    pool->Files = std::make_unique<AheadFile[]>(pool->Places);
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
    ReleaseWorkers(io, *pool);
    return nullptr;
  }
  // Places for the workers made: the first of the places is all they use.
  std::lock_guard<std::mutex> lock(pool->Lock);
  pool->Places = FilesPerWorker * made;
  return pool.release();
}

void StopFileWorkers(RunIo& io, FileWorkers*& workers) {
  if (workers == nullptr) return;
  {
    std::lock_guard<std::mutex> lock(workers->Lock);
    workers->Stopping = true;
  }
  workers->WorkReady.notify_all();
  workers->Threads.Join();
  ReleaseWorkers(io, *workers);
  delete workers;
  workers = nullptr;
}

void BeginAhead(FileWorkers& workers, std::string_view path) {
  std::lock_guard<std::mutex> lock(workers.Lock);
  workers.Directory.assign(path);
}

const FileRecord* HandOut(FileWorkers& workers, const FileRecord* next) {
  const size_t turn = workers.Turn.load(std::memory_order_relaxed);
  if (next == nullptr || workers.Handed - turn > workers.Places / 2) return next;
  size_t wake = 0;
  {
    std::lock_guard<std::mutex> lock(workers.Lock);
    for (; next != nullptr && workers.Handed - turn < workers.Places; next = next->Next) {
      AheadFile& file = Place(workers, workers.Handed++);
      file.Record = next;
      file.Whole = false;
    }
    // No wake-up for busy workers, nor more than there are files: each
    // wake-up is a system call.
    wake = std::min(workers.Idle, workers.Handed - workers.Taken);
  }
  if (wake == workers.Threads.Size()) {
    workers.WorkReady.notify_all();
  } else {
    for (size_t i = 0; i < wake; ++i) workers.WorkReady.notify_one();
  }
  return next;
}

// The pass sleeps only when the file's worker has not done it: the
// worker then wakes it (FinishFile).
const HeldFile* WaitForTurn(FileWorkers& workers) {
  const size_t turn = workers.Turn.load(std::memory_order_relaxed);
  AheadFile& file = Place(workers, turn);
  workers.TurnDone.Wait(
      &file, [&] { return file.Done.load(); }, SpinTime,
      [] { return BreakState.load() == BreakRequested; }, BreakLook);
  if (workers.OutOfMemory.load()) return nullptr;
  return file.Done.load() && file.Whole ? &file.Held : nullptr;
}

void EndTurn(FileWorkers& workers) {
  const size_t turn = workers.Turn.load(std::memory_order_relaxed);
  AheadFile& file = Place(workers, turn);
  const size_t counted = CountedBytes(file.Held);
  if (counted > 0) workers.HeldBytes -= counted;
  ClearHeld(file);
  file.Done.store(false, std::memory_order_relaxed);
  workers.Turn.store(turn + 1);
  workers.RoomMade.Tell(&workers.HeldBytes);
}

void EndAhead(FileWorkers& workers) {
  std::unique_lock<std::mutex> lock(workers.Lock);
  workers.Handed = workers.Taken;
  workers.Abandoned.store(true);
  workers.RoomMade.Tell(&workers.HeldBytes);
  workers.Ending = true;
  workers.AllIdle.wait(lock, [&] { return workers.Busy == 0; });
  workers.Ending = false;
  workers.Abandoned.store(false);
  // The reports of files done ahead and not written go unread.
  for (size_t i = 0; i < workers.Places; ++i) {
    ClearHeld(workers.Files[i]);
    workers.Files[i].Done.store(false, std::memory_order_relaxed);
  }
  workers.Handed = workers.Taken = 0;
  workers.Turn.store(0);
  workers.HeldBytes.store(0);
}

bool RanOutOfMemory(const FileWorkers& workers) { return workers.OutOfMemory.load(); }
