// The ordering ring between the pass and its workers, each interleaving
// that matters forced: a step waits until the thread it follows sleeps in
// the ring, or has opened a latch. The pass waits for its own file while
// later ones finish; a worker waits for room while the reports held are
// over their budget, except for the file of the turn; EndAhead takes back
// what no worker has claimed and waits for the file a worker is in; a
// break ends the pass's sleep; and no wake-up is lost.

#include <gtest/gtest.h>

#include <sys/syscall.h>
#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <fstream>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/break_flag.h"
#include "scan/file_list.h"
#include "scan/ordering_ring.h"

namespace {

// The list's records, named f0, f1, ... and linked in that order.
class Records {
 public:
  explicit Records(size_t count) : List(count) {
    for (size_t i = 0; i < count; ++i) {
      List[i].Name = "f" + std::to_string(i);
      if (i + 1 < count) List[i].Next = &List[i + 1];
    }
  }
  const FileRecord* At(size_t i) const { return i < List.size() ? &List[i] : nullptr; }
  // The number of `record` in the list; its length for null.
  size_t IndexOf(const FileRecord* record) const {
    return record == nullptr ? List.size() : static_cast<size_t>(record - List.data());
  }

 private:
  std::vector<FileRecord> List;
};

// Opened once by one thread, waited for by another.
class Latch {
 public:
  void Open() {
    {
      std::lock_guard<std::mutex> hold(Lock);
      IsOpen = true;
    }
    Opened.notify_all();
  }
  void Wait() {
    std::unique_lock<std::mutex> hold(Lock);
    Opened.wait(hold, [&] { return IsOpen; });
  }

 private:
  std::mutex Lock;
  std::condition_variable Opened;
  bool IsOpen = false;
};

// The state letter of a thread of this process: 'S' while it sleeps.
char StateOf(pid_t tid) {
  std::ifstream stat("/proc/self/task/" + std::to_string(tid) + "/stat");
  std::string line;
  if (!std::getline(stat, line)) return '?';
  const size_t name = line.rfind(')');  // the thread's name may hold one
  return name == std::string::npos || name + 2 >= line.size() ? '?' : line[name + 2];
}

// A thread of the test whose state the test reads: once it sleeps in the
// ring, the test's next step comes after the wait has begun.
class TestThread {
 public:
  explicit TestThread(std::function<void()> body)
      : Thread([this, body] {
          Tid.store(static_cast<pid_t>(syscall(SYS_gettid)));
          body();
          Ended.store(true);
        }) {}
  ~TestThread() { Join(); }
  TestThread(const TestThread&) = delete;
  TestThread& operator=(const TestThread&) = delete;

  void Join() {
    if (Thread.joinable()) Thread.join();
  }
  // Nothing but the ring's waits and the test's latches puts the test's
  // threads to sleep; each test knows which one the thread is at.
  void WaitUntilAsleep() {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (Tid.load() == 0) std::this_thread::yield();
    for (;;) {
      if (Ended.load()) {
        ADD_FAILURE() << "the thread ended instead of waiting";
        return;
      }
      const char state = StateOf(Tid.load());
      if (state == 'S') return;
      if (state == '?' || std::chrono::steady_clock::now() > deadline) {
        ADD_FAILURE() << "the thread never slept (state " << state << ")";
        return;
      }
      std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
  }

 private:
  std::atomic<pid_t> Tid{0};
  std::atomic<bool> Ended{false};
  std::thread Thread;  // last: it runs once the rest is there
};

// File n finished with a report that names it and takes at least
// `capacity` bytes of memory.
void FinishNamed(OrderingRing& ring, size_t n, size_t capacity = 0) {
  HeldFile& held = ring.HeldAt(n);
  held.Text = ring.RecordAt(n).Name;
  held.Text.reserve(capacity);
  ring.Finish(n, true);
}

std::string TextOf(const HeldFile* held) { return held == nullptr ? "(none)" : held->Text; }

// A worker as the program's are, its work on each file the test's: it
// claims runs until the ring stops and finishes each file that gets room
// with a report that names it, held whole where `work` says so.
class StandInWorker {
 public:
  using Work = std::function<bool(const FileRecord&)>;
  explicit StandInWorker(OrderingRing& ring, Work work = nullptr)
      : Ring(ring), Each(std::move(work)), Thread([this] { Run(); }) {}
  ~StandInWorker() {
    Ring.Stop();
    Thread.Join();
  }

  void WaitUntilAsleep() { Thread.WaitUntilAsleep(); }
  std::vector<ClaimedRun> Runs() {
    std::lock_guard<std::mutex> hold(Lock);
    return Claims;
  }
  std::vector<size_t> Started() {
    std::lock_guard<std::mutex> hold(Lock);
    return Begun;
  }

 private:
  void Run() {
    ClaimedRun run;
    while (Ring.ClaimRun(run)) {
      Note(Claims, run);
      for (size_t n = run.First; n < run.End && Ring.WaitForRoom(n); ++n) {
        Note(Begun, n);
        const FileRecord& record = Ring.RecordAt(n);
        const bool whole = Each == nullptr || Each(record);
        if (whole) Ring.HeldAt(n).Text = record.Name;
        Ring.Finish(n, whole);
      }
    }
  }
  template <typename T>
  void Note(std::vector<T>& into, const T& what) {
    std::lock_guard<std::mutex> hold(Lock);
    into.push_back(what);
  }

  OrderingRing& Ring;
  Work Each;
  std::mutex Lock;
  std::vector<ClaimedRun> Claims;
  std::vector<size_t> Begun;
  TestThread Thread;  // last: it runs once the rest is there
};

// A worker's first run of a directory is one file, and each run it ends
// without a long report or a file given up doubles the next: many small
// files soon cost few turns of the lock, while long reports go one at a
// time to every worker, near the turn, and not a run to each far apart.
TEST(OrderingRing, RunsGrowFromOneFileWhileNoFileCostsMuch) {
  OrderingRing ring(1);
  Records files(60);
  ring.HandOut(files.At(0));
  ClaimedRun run;
  std::vector<size_t> lengths;
  for (int i = 0; i < 7; ++i) {
    ASSERT_TRUE(ring.ClaimRun(run));
    lengths.push_back(run.End - run.First);
    if (i == 4) FinishNamed(ring, run.First, HeldBudget / 4);  // a long report
  }
  EXPECT_EQ(lengths, (std::vector<size_t>{1, 2, 4, 8, 16, 1, 2}));
}

// File 1 finishes while the pass sleeps for file 0, which then wakes it;
// file 1's report waits in its place for its turn.
TEST(OrderingRing, ThePassWaitsForItsOwnFileWhileALaterOneFinishesFirst) {
  OrderingRing ring(1);
  Records files(3);
  EXPECT_EQ(ring.HandOut(files.At(0)), nullptr);
  ClaimedRun run;
  ASSERT_TRUE(ring.ClaimRun(run));
  ASSERT_EQ(run.First, 0u);
  ASSERT_EQ(run.End, 1u);
  ASSERT_TRUE(ring.ClaimRun(run));
  ASSERT_EQ(run.First, 1u);
  ASSERT_EQ(run.End, 3u);

  std::string seen;
  TestThread pass([&] { seen = TextOf(ring.WaitForTurn()); });
  pass.WaitUntilAsleep();
  FinishNamed(ring, 1);
  FinishNamed(ring, 0);
  pass.Join();
  EXPECT_EQ(seen, "f0");
  ring.EndTurn();
  EXPECT_EQ(TextOf(ring.WaitForTurn()), "f1") << "finished before its turn";
  ring.EndTurn();
  ring.Finish(2, false);
  EXPECT_EQ(ring.WaitForTurn(), nullptr) << "not held whole";
}

// The places of `workers` workers, `count` files handed out, and the
// first run each worker claims of them: one file each, 0, 1, 2, ...
struct FirstRuns {
  FirstRuns(size_t workers, size_t count) : Ring(workers), Files(count) {
    Ring.HandOut(Files.At(0));
    for (size_t i = 0; i < workers; ++i) {
      ClaimedRun run;
      EXPECT_TRUE(Ring.ClaimRun(run));
      EXPECT_EQ(run.First, i);
      EXPECT_EQ(run.End, i + 1);
    }
  }

  OrderingRing Ring;
  Records Files;
};

// File 1's report takes the reports held over the budget: a worker waits
// for room, to start file 2 that it claimed or to claim it, until the
// reports before it are written; the turn of file 0 leaves it waiting.
TEST(OrderingRing, AWorkerOverTheBudgetWaitsUntilTheReportsBeforeItAreWritten) {
  struct Case {
    const char* What;
    size_t Workers;  // each with a run of one file: 0, 1, ...
    std::function<bool(OrderingRing&)> Wait;
  };
  const Case cases[] = {
      {"to start file 2, claimed", 3,
       [](OrderingRing& ring) { return ring.WaitForRoom(2); }},
      {"to claim file 2", 2,
       [](OrderingRing& ring) {
         ClaimedRun run;
         return ring.ClaimRun(run) && run.First == 2;
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    FirstRuns runs(c.Workers, 4);
    OrderingRing& ring = runs.Ring;
    for (size_t n : {0, 1}) {
      ASSERT_TRUE(ring.WaitForRoom(n)) << n;
      FinishNamed(ring, n, n == 1 ? HeldBudget : 0);
    }

    std::atomic<int> turnsEnded{0};
    bool room = false;
    int turnsAtRoom = -1;
    TestThread worker([&] {
      room = c.Wait(ring);
      turnsAtRoom = turnsEnded.load();
    });
    worker.WaitUntilAsleep();
    EXPECT_EQ(TextOf(ring.WaitForTurn()), "f0");
    turnsEnded = 1;
    ring.EndTurn();
    worker.WaitUntilAsleep();  // file 1's report is held still
    EXPECT_EQ(TextOf(ring.WaitForTurn()), "f1");
    turnsEnded = 2;
    ring.EndTurn();
    worker.Join();
    EXPECT_TRUE(room);
    EXPECT_EQ(turnsAtRoom, 2);
  }
}

// Files 0 to 2 of three workers: file 2, ahead, takes the reports held
// over the budget before files 0 and 1 start.
TEST(OrderingRing, TheFileOfTheTurnStartsWhateverTheReportsHeld) {
  FirstRuns runs(3, 4);
  OrderingRing& ring = runs.Ring;
  ASSERT_TRUE(ring.WaitForRoom(2));
  FinishNamed(ring, 2, HeldBudget);

  EXPECT_TRUE(ring.WaitForRoom(0));
  FinishNamed(ring, 0);
  bool room = false;
  TestThread worker([&] { room = ring.WaitForRoom(1); });
  worker.WaitUntilAsleep();
  EXPECT_EQ(TextOf(ring.WaitForTurn()), "f0");
  ring.EndTurn();
  worker.Join();
  EXPECT_TRUE(room);
}

// Two workers' places and one worker, in file 0 of its first run, [0, 1),
// when the pass ends: files 1 to 5 are claimed by nobody.
TEST(OrderingRing, EndAheadTakesBackWhatNoWorkerStartedAndWaitsForTheFileAWorkerIsIn) {
  OrderingRing ring(2);
  Records files(6);
  Latch inside;
  Latch leave;
  std::atomic<bool> abandoned{false};
  std::atomic<bool> left{false};
  StandInWorker worker(ring, [&](const FileRecord& record) {
    if (record.Name == "f0") {
      inside.Open();
      leave.Wait();
      abandoned = ring.Abandoned().load();
      left = true;
    }
    return true;
  });
  ring.HandOut(files.At(0));
  inside.Wait();

  bool leftFirst = false;
  TestThread ending([&] {
    ring.EndAhead();
    leftFirst = left.load();
  });
  ending.WaitUntilAsleep();
  leave.Open();
  ending.Join();
  EXPECT_TRUE(abandoned) << "the file a worker was in goes on";
  EXPECT_TRUE(leftFirst) << "EndAhead came back with a worker in a file";
  EXPECT_FALSE(ring.Abandoned().load());
  const std::vector<ClaimedRun> runs = worker.Runs();
  ASSERT_EQ(runs.size(), 1u) << "files taken back were claimed";
  EXPECT_EQ(runs[0].First, 0u);
  EXPECT_EQ(runs[0].End, 1u);
  EXPECT_EQ(worker.Started(), std::vector<size_t>{0});

  // The pass goes on from file 3: the ring is as new, file 0's report gone.
  EXPECT_EQ(ring.HandOut(files.At(3)), nullptr);
  for (const char* name : {"f3", "f4", "f5"}) {
    EXPECT_EQ(TextOf(ring.WaitForTurn()), name);
    ring.EndTurn();
  }
  ring.EndAhead();
}

// Files 0 to 2 of three workers: file 1 is given up while file 0 is in
// the making. File 2 waits until the pass has reported file 1 itself,
// since the pass would wait for it then; file 0, before it, goes on.
TEST(OrderingRing, NoFileAfterOneGivenUpStartsUntilThePassHasReportedIt) {
  FirstRuns runs(3, 4);
  OrderingRing& ring = runs.Ring;
  ASSERT_TRUE(ring.WaitForRoom(1));
  ring.Finish(1, false);

  std::atomic<int> turnsEnded{0};
  int turnsAtRoom = -1;
  TestThread late([&] {
    EXPECT_TRUE(ring.WaitForRoom(2));
    turnsAtRoom = turnsEnded.load();
  });
  late.WaitUntilAsleep();
  ASSERT_TRUE(ring.WaitForRoom(0));
  FinishNamed(ring, 0);
  EXPECT_EQ(TextOf(ring.WaitForTurn()), "f0");
  turnsEnded = 1;
  ring.EndTurn();
  late.WaitUntilAsleep();
  EXPECT_EQ(ring.WaitForTurn(), nullptr);
  ring.Pause();  // no worker is in a file
  turnsEnded = 2;
  ring.EndTurn();
  late.Join();
  EXPECT_EQ(turnsAtRoom, 2);
}

// Files 0 to 2 of three workers: file 0 given up, a worker in file 1 when
// the pass pauses the workers for it. Pause waits for file 1; the worker
// of file 2 starts only once the pass has reported file 0 and ended its
// turn; file 1's report waits for its turn meanwhile, and no file is
// started twice.
TEST(OrderingRing, PauseWaitsForTheFileAWorkerIsInAndKeepsTheReportsHeld) {
  FirstRuns runs(3, 4);
  OrderingRing& ring = runs.Ring;
  Latch inside;
  Latch leave;
  TestThread worker([&] {
    ASSERT_TRUE(ring.WaitForRoom(1));
    inside.Open();
    leave.Wait();
    FinishNamed(ring, 1);
  });
  inside.Wait();
  ASSERT_TRUE(ring.WaitForRoom(0));
  ring.Finish(0, false);

  std::atomic<bool> paused{false};
  TestThread pass([&] {
    EXPECT_EQ(ring.WaitForTurn(), nullptr);
    ring.Pause();
    paused = true;
  });
  pass.WaitUntilAsleep();
  std::atomic<bool> turnEnded{false};
  bool endedAtRoom = false;
  TestThread late([&] {
    EXPECT_TRUE(ring.WaitForRoom(2));
    endedAtRoom = turnEnded.load();
  });
  late.WaitUntilAsleep();
  EXPECT_FALSE(paused.load()) << "Pause came back with a worker in a file";
  leave.Open();
  pass.Join();
  worker.Join();
  EXPECT_TRUE(paused.load());
  turnEnded = true;
  ring.EndTurn();  // the pass has reported file 0 itself
  late.Join();
  EXPECT_TRUE(endedAtRoom) << "a file started while the pass reported one";
  EXPECT_EQ(TextOf(ring.WaitForTurn()), "f1");
  ring.EndTurn();
  FinishNamed(ring, 2);
  EXPECT_EQ(TextOf(ring.WaitForTurn()), "f2");
  ring.EndTurn();
}

// File 0 given up, file 1 claimed by nobody: while the pass reports file
// 0 itself it takes file 1 too, which then comes to it given up, and the
// workers claim on from file 2. Where a worker has claimed the next file,
// the pass takes none.
TEST(OrderingRing, ThePassTakesTheNextFileWhereNoWorkerHasIt) {
  OrderingRing ring(2);
  Records files(4);
  ring.HandOut(files.At(0));
  ClaimedRun run;
  ASSERT_TRUE(ring.ClaimRun(run));
  ASSERT_TRUE(ring.WaitForRoom(0));
  ring.Finish(0, false);
  EXPECT_EQ(ring.WaitForTurn(), nullptr);
  ring.Pause();
  EXPECT_TRUE(ring.TakeNext());
  ring.EndTurn();
  EXPECT_EQ(ring.WaitForTurn(), nullptr) << "file 1, the pass's";
  ring.Pause();
  ring.EndTurn();

  ClaimedRun later;
  ASSERT_TRUE(ring.ClaimRun(later));
  EXPECT_EQ(later.First, 2u);
  ASSERT_TRUE(ring.ClaimRun(run));
  EXPECT_EQ(run.First, 3u);
  ASSERT_TRUE(ring.WaitForRoom(2));
  ring.Finish(2, false);
  EXPECT_EQ(ring.WaitForTurn(), nullptr);
  ring.Pause();
  EXPECT_FALSE(ring.TakeNext()) << "a worker has file 3";
}

TEST(OrderingRing, ABreakEndsThePassesSleepWithNoWorkerToWakeIt) {
  struct BreakCleared {
    ~BreakCleared() { BreakState = BreakNone; }
  } cleared;
  OrderingRing ring(1);
  Records files(2);
  ring.HandOut(files.At(0));
  const HeldFile unset;
  const HeldFile* held = &unset;
  TestThread pass([&] { held = ring.WaitForTurn(); });
  pass.WaitUntilAsleep();
  BreakState = BreakRequested;
  pass.Join();
  EXPECT_EQ(held, nullptr);
}

// Every worker asleep, idle, when files are handed out: as many are woken
// as the files need, one and then two of three.
TEST(OrderingRing, IdleWorkersAsleepAreWokenForTheFilesHandedOut) {
  OrderingRing ring(3);
  StandInWorker first(ring);
  StandInWorker second(ring);
  StandInWorker third(ring);
  for (size_t count : {1, 2}) {
    for (StandInWorker* worker : {&first, &second, &third}) worker->WaitUntilAsleep();
    Records files(count);
    ring.HandOut(files.At(0));
    for (size_t i = 0; i < count; ++i) {
      EXPECT_EQ(TextOf(ring.WaitForTurn()), files.At(i)->Name);
      ring.EndTurn();
    }
  }
  ring.EndAhead();
}

// Real workers at their own pace over a list that goes round the places
// more than twice, some files given up, as they meet them, and after some
// of those the next file taken by the pass where no worker has it yet:
// each file comes at its turn, with no more files out than there are
// places; each is started once, but those the pass took, which none is;
// and while the pass reports a file itself, no worker is in a file.
TEST(OrderingRing, EveryFileComesAtItsTurnAndIsStartedOnce) {
  const size_t places = 2 * FilesPerWorker;
  const size_t count = 5 * places / 2;
  auto whole = [](size_t i) { return i % 37 != 5 && i % 41 != 6; };
  OrderingRing ring(2);
  Records files(count);
  std::atomic<int> inFile{0};
  auto work = [&](const FileRecord& record) {
    ++inFile;
    const bool held = whole(files.IndexOf(&record));
    --inFile;
    return held;
  };
  StandInWorker first(ring, work);
  StandInWorker second(ring, work);
  const FileRecord* next = files.At(0);
  size_t handed = 0;
  std::vector<size_t> taken;
  for (size_t turn = 0; turn < count; ++turn) {
    const size_t from = files.IndexOf(next);
    next = ring.HandOut(next);
    if (files.IndexOf(next) != from) {
      EXPECT_LE(handed - turn, places / 2) << "handed out with many files out";
    }
    handed += files.IndexOf(next) - from;
    EXPECT_LE(handed - turn, places);
    const HeldFile* held = ring.WaitForTurn();
    const bool took = !taken.empty() && taken.back() == turn;
    if (whole(turn) && !took) {
      EXPECT_EQ(TextOf(held), files.At(turn)->Name);
    } else {
      EXPECT_EQ(held, nullptr) << turn;
      ring.Pause();
      EXPECT_EQ(inFile.load(), 0) << "a worker is in a file at " << turn;
      if (turn % 3 != 0 && ring.TakeNext()) taken.push_back(turn + 1);
    }
    ring.EndTurn();
  }
  ring.EndAhead();
  std::vector<size_t> started;
  for (StandInWorker* worker : {&first, &second}) {
    for (const ClaimedRun& run : worker->Runs()) {
      EXPECT_GT(run.End, run.First);
      EXPECT_LE(run.End - run.First, MaxTake);
    }
    const std::vector<size_t> begun = worker->Started();
    started.insert(started.end(), begun.begin(), begun.end());
  }
  std::sort(started.begin(), started.end());
  std::vector<size_t> each;
  for (size_t i = 0; i < count; ++i) {
    if (std::find(taken.begin(), taken.end(), i) == taken.end()) each.push_back(i);
  }
  EXPECT_EQ(started, each);
}

}  // namespace
