#include "scan/file_workers.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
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
#include "platform/worker_threads.h"
#include "scan/file_list.h"

namespace {

// The run's own thread looks at the break this often while it waits.
constexpr auto BreakLook = std::chrono::milliseconds(20);
// Files handed out per worker: many small files keep every worker busy
// between the pass's turns. The reports held of the files done stay under
// HeldBudget, each under HeldReportLimit, so that the memory ahead is flat
// whatever the files.
constexpr size_t FilesPerWorker = 8;
constexpr size_t HeldBudget = 4 * 1024 * 1024;

// A file handed out, from the hand-out to the end of its turn.
struct AheadFile {
  const FileRecord* Record = nullptr;
  bool Done = false;
  bool Whole = false;  // Held is the file's whole report
  HeldFile Held;
};

struct Worker {
  Worker(DosServices& services, const std::atomic<bool>& abandoned)
      : Out(services) {
    Out.Target = OutputChoice::Held;
    Out.Abandoned = &abandoned;
  }

  FileWorkers* Pool = nullptr;
  Output Out;
  ByteReader Reader{Out};
  ReportContext Report{Out};
  LzwCheck* Check = nullptr;
};

}  // namespace

// Handed counts the files handed out, Taken those a worker started, Turn
// those the pass has reported; Turn <= Taken <= Handed <= Turn + Files.size(),
// and the file numbered n lies in Files[n % Files.size()].
struct FileWorkers {
  WorkerSetup Setup;
  std::atomic<bool> Abandoned{false};
  std::vector<std::unique_ptr<Worker>> Workers;
  std::vector<pthread_t> Threads;

  std::mutex Lock;
  std::condition_variable WorkReady;  // a file handed out, or the end
  std::condition_variable FileDone;
  bool Stopping = false;
  std::string Directory;
  std::vector<AheadFile> Files;
  size_t Handed = 0;
  size_t Taken = 0;
  size_t Turn = 0;
  size_t Busy = 0;  // workers inside a file
  size_t Idle = 0;  // workers waiting for a file
  size_t Unwoken = 0;  // files handed out since the workers were woken
  bool PassWaiting = false;  // the pass waits for a file to be done
  size_t HeldBytes = 0;  // of the reports done and not yet written
};

namespace {

// The file's report, held whole, or nothing of it: whatever ended the walk
// early is met again by the pass, at the file's turn, as it would be
// without workers.
void ReportAhead(Worker& worker, const WorkerSetup& setup,
                 const std::string& directory, AheadFile& file) {
  bool gif = false;
  file.Whole = false;
  try {
    StartHeldFile(worker.Report, setup.Form, setup.Level, setup.Check,
                  directory);
    StartFile(worker.Reader, file.Record->Name);
    gif = WalkFile(worker.Reader, worker.Report, *file.Record, setup.Depth,
                   worker.Check);
    file.Whole = worker.Out.Pending.Code == 0;
  } catch (const RunEnded&) {
  } catch (const std::bad_alloc&) {
  }
  EndFile(worker.Reader);
  worker.Out.Pending = PendingIoError{};
  if (file.Whole) TakeHeldFile(worker.Report, gif, file.Held);
  worker.Out.ReportBuffer.clear();
}

// A worker takes its share of the files waiting, up to MaxTake in a row,
// so that small files cost few turns of the lock, and large ones, few at a
// time, still go to every worker.
constexpr size_t MaxTake = 8;

size_t Share(const FileWorkers& pool) {
  size_t waiting = pool.Handed - pool.Taken;
  size_t share = (waiting + pool.Threads.size() - 1) / pool.Threads.size();
  return std::min(std::max<size_t>(share, 1), MaxTake);
}

void* WorkerLoop(void* arg) {
  Worker& worker = *static_cast<Worker*>(arg);
  FileWorkers& pool = *worker.Pool;
  std::unique_lock<std::mutex> lock(pool.Lock);
  for (;;) {
    ++pool.Idle;
    pool.WorkReady.wait(lock, [&] { return pool.Stopping || pool.Taken < pool.Handed; });
    --pool.Idle;
    if (pool.Stopping) return nullptr;
    const size_t first = pool.Taken;
    const size_t count = Share(pool);
    pool.Taken += count;
    ++pool.Busy;
    lock.unlock();
    for (size_t n = first; n < first + count; ++n) {
      ReportAhead(worker, pool.Setup, pool.Directory, pool.Files[n % pool.Files.size()]);
    }
    lock.lock();
    for (size_t n = first; n < first + count; ++n) {
      AheadFile& file = pool.Files[n % pool.Files.size()];
      file.Done = true;
      pool.HeldBytes += file.Held.Text.size();
    }
    --pool.Busy;
    if (pool.PassWaiting) pool.FileDone.notify_one();
  }
}

void ReleaseWorkers(Output& out, FileWorkers& pool) {
  for (auto& worker : pool.Workers) {
    ReleaseReadBuffer(worker->Reader);
    ReleaseLzwCheck(out, worker->Check);
  }
}

}  // namespace

// A worker and what it holds; null without memory for them, which is
// then set aside again for the run's end.
std::unique_ptr<Worker> MakeWorker(Output& out, FileWorkers& pool) {
  std::unique_ptr<Worker> worker;
  try {
    worker = std::make_unique<Worker>(out.Services, pool.Abandoned);
    worker->Pool = &pool;
    AllocateReadBuffer(worker->Reader, pool.Setup.Depth);
    if (pool.Setup.Check) worker->Check = AllocateLzwCheck(out);
    return worker;
  } catch (const RunEnded&) {
  } catch (const std::bad_alloc&) {
  }
  if (worker != nullptr) {
    ReleaseReadBuffer(worker->Reader);
    ReleaseLzwCheck(out, worker->Check);
  }
  static_cast<void>(SetMemoryAside());
  return nullptr;
}

FileWorkers* StartFileWorkers(Output& out, const WorkerSetup& setup,
                              size_t count) {
  std::unique_ptr<FileWorkers> pool;
  std::vector<void*> args;
  // Everything the workers need is there before the first of them runs:
  // nothing that can fail comes after. Memory for fewer workers makes
  // fewer; none at all leaves every file to the pass, as it would be.
  try {
    pool = std::make_unique<FileWorkers>();
    pool->Setup = setup;
    pool->Threads.reserve(count);
    pool->Files.resize(FilesPerWorker * count);
    pool->Workers.reserve(count);
    args.reserve(count);
  } catch (const std::bad_alloc&) {
    static_cast<void>(SetMemoryAside());
    return nullptr;
  }
  while (pool->Workers.size() < count) {
    std::unique_ptr<Worker> worker = MakeWorker(out, *pool);
    if (worker == nullptr) break;
    args.push_back(worker.get());
    pool->Workers.push_back(std::move(worker));  // reserved: cannot throw
  }
  size_t made = StartThreads(out.Services, pool->Threads, pool->Workers.size(), WorkerLoop,
                             args.data());
  if (made == 0) {
    ReleaseWorkers(out, *pool);
    return nullptr;
  }
  std::lock_guard<std::mutex> lock(pool->Lock);
  pool->Files.resize(FilesPerWorker * made);
  return pool.release();
}

void StopFileWorkers(Output& out, FileWorkers*& workers) {
  if (workers == nullptr) return;
  {
    std::lock_guard<std::mutex> lock(workers->Lock);
    workers->Stopping = true;
  }
  workers->WorkReady.notify_all();
  JoinThreads(workers->Threads);
  ReleaseWorkers(out, *workers);
  delete workers;
  workers = nullptr;
}

size_t FilesAhead(const FileWorkers& workers) { return workers.Files.size(); }

void BeginAhead(FileWorkers& workers, std::string_view path) {
  std::lock_guard<std::mutex> lock(workers.Lock);
  workers.Directory.assign(path);
  workers.Handed = workers.Taken = workers.Turn = 0;
}

bool HandOut(FileWorkers& workers, const FileRecord& record) {
  std::lock_guard<std::mutex> lock(workers.Lock);
  if (workers.Handed - workers.Turn == workers.Files.size() ||
      workers.HeldBytes >= HeldBudget) {
    return false;
  }
  AheadFile& file = workers.Files[workers.Handed % workers.Files.size()];
  file.Record = &record;
  file.Done = false;
  file.Whole = false;
  ++workers.Handed;
  ++workers.Unwoken;
  return true;
}

bool WantsFiles(FileWorkers& workers) {
  std::lock_guard<std::mutex> lock(workers.Lock);
  return workers.Handed - workers.Turn <= workers.Files.size() / 2;
}

// One wake-up per file handed out, and none for workers that are busy:
// each wake-up is a system call.
void WakeWorkers(FileWorkers& workers) {
  size_t wake = 0;
  {
    std::lock_guard<std::mutex> lock(workers.Lock);
    wake = std::min(workers.Unwoken, workers.Idle);
    workers.Unwoken = 0;
  }
  if (wake == workers.Threads.size()) {
    workers.WorkReady.notify_all();
    return;
  }
  for (size_t i = 0; i < wake; ++i) workers.WorkReady.notify_one();
}

const HeldFile* WaitForTurn(FileWorkers& workers) {
  std::unique_lock<std::mutex> lock(workers.Lock);
  AheadFile& file = workers.Files[workers.Turn % workers.Files.size()];
  workers.PassWaiting = true;
  while (!file.Done) {
    if (BreakState == BreakRequested) break;
    bool late = workers.FileDone.wait_for(lock, BreakLook) == std::cv_status::timeout;
    // Whatever became of the wake-ups, no file waits long on idle workers.
    if (late && workers.Taken < workers.Handed && workers.Idle > 0) {
      workers.WorkReady.notify_all();
    }
  }
  workers.PassWaiting = false;
  return file.Done && file.Whole ? &file.Held : nullptr;
}

// A held text much longer than most goes back, so that the files ahead
// keep no more memory than the ones being reported need.
void EndTurn(FileWorkers& workers) {
  std::lock_guard<std::mutex> lock(workers.Lock);
  AheadFile& file = workers.Files[workers.Turn % workers.Files.size()];
  workers.HeldBytes -= file.Held.Text.size();
  if (file.Held.Text.capacity() > ReportBufferLimit) {
    std::string().swap(file.Held.Text);
  }
  file.Held.Text.clear();
  ++workers.Turn;
}

void EndAhead(FileWorkers& workers) {
  std::unique_lock<std::mutex> lock(workers.Lock);
  workers.Handed = workers.Taken;
  workers.Abandoned.store(true);
  workers.PassWaiting = true;
  workers.FileDone.wait(lock, [&] { return workers.Busy == 0; });
  workers.PassWaiting = false;
  workers.Abandoned.store(false);
  // The reports of files done ahead and not written go unread.
  for (AheadFile& file : workers.Files) file.Held.Text.clear();
  workers.Handed = workers.Taken = workers.Turn = workers.Unwoken = 0;
  workers.HeldBytes = 0;
}
