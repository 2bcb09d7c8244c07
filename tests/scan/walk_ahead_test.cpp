// The directories of a walk listed ahead of their turn, over the in-memory
// services: the workers take the files of the directories that come next,
// and whatever the walk meets (a directory that cannot be listed or
// entered, a file that cannot be read, a directory replaced or swapped for
// a link, a loop, a break, refused memory) the report, the console and the
// status are those of --jobs=1, byte for byte, with nothing left held.

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <new>
#include <string>
#include <vector>

#include "platform/break_flag.h"
#include "platform/spare_memory.h"
#include "scan/walk_ahead.h"
#include "support/run_harness.h"
#include "support/two_by_two.h"

namespace {

std::string Two(size_t n) { return (n < 10 ? "0" : "") + std::to_string(n); }

// Twelve small directories in two levels, made in an order unlike their
// names', three files each, one of them no GIF file.
void SmallDirectories(MemoryServices& memory) {
  const std::string gif = TwoByTwoGif();
  for (size_t top = 3; top-- > 0;) {
    for (size_t sub = 4; sub-- > 0;) {
      const std::string dir = "/t/d" + Two(top) + "/s" + Two(sub);
      memory.AddFile(dir + "/a.gif", gif);
      memory.AddFile(dir + "/b.gif", gif.substr(0, gif.size() - 1));
      memory.AddFile(dir + "/c.gif", "no picture");
    }
    memory.AddFile("/t/d" + Two(top) + "/top.gif", gif);
  }
  memory.SetCurrent("/t");
}

// A wide run ended as the serial run ended, and left nothing held.
void ExpectAsSerial(const RunResult& wide, const RunResult& serial,
                    const MemoryServices& memory) {
  EXPECT_EQ(wide.Status, serial.Status);
  EXPECT_EQ(wide.Console, serial.Console);
  EXPECT_TRUE(wide.Report == serial.Report) << "the reports differ";
  EXPECT_EQ(memory.HeldDirectories(), 0u);
  EXPECT_EQ(memory.LiveBlocks, 0u);
}

struct Fault {
  const char* Name;
  std::function<void(MemoryServices&)> Set;
};

const std::vector<Fault> Faults = {
    {"none", [](MemoryServices&) {}},
    {"a directory that cannot be listed",
     [](MemoryServices& m) { m.Faults.FailListing["/t/d01/s02"] = {1, EIO}; }},
    {"a directory that cannot be entered",
     [](MemoryServices& m) { m.Faults.FailChangeInto["/t/d01/s01"] = EACCES; }},
    {"a file that cannot be opened",
     [](MemoryServices& m) { m.Faults.FailOpen["/t/d02/s00/a.gif"] = EACCES; }},
    {"a file that cannot be read",
     [](MemoryServices& m) { m.Faults.FailReadAt["/t/d01/s03/a.gif"] = 20; }},
    // After its parent's listing in every run, and after the look-ahead
    // may have listed it too.
    {"a directory replaced after its parent's listing",
     [](MemoryServices& m) {
       m.OnChangeInto = [&m](const std::string& path) {
         if (path == "/t/d01/s00") m.Renew("/t/d01/s01");
       };
     }},
    {"a directory swapped for a link",
     [](MemoryServices& m) { m.Faults.SwappedForLink["/t/d01/s02"] = "/t/d00"; }},
    {"a loop", [](MemoryServices& m) { m.AddMount("/t/d01/s00/up", "/t/d01"); }},
    // Ctrl-C as the walk enters a directory, while the workers are at the
    // files of the directories after it.
    {"a break",
     [](MemoryServices& m) {
       m.OnChangeInto = [](const std::string& path) {
         if (path == "/t/d01/s02") NoteBreak();
       };
     }},
    {"output that fails",
     [](MemoryServices& m) { m.Faults.FailWriteAfter = 1200; }},
};

const std::vector<std::vector<std::string>> Forms = {
    {"-l"}, {"-e", "--json"}, {"-m", "--check"}, {"--csv"}};

// Each fault at each form: --jobs=2 and --jobs=8 against --jobs=1.
TEST(WalkAhead, EveryFaultEndsAsTheSerialRunEnds) {
  for (const Fault& fault : Faults) {
    for (const auto& form : Forms) {
      std::vector<std::string> args = form;
      args.push_back("-r");
      SCOPED_TRACE(std::string(fault.Name) + ", " + form[0]);
      auto run = [&](const char* jobs, size_t& ahead) {
        MemoryServices memory;
        SmallDirectories(memory);
        fault.Set(memory);
        std::vector<std::string> line = args;
        line.insert(line.begin(), jobs);
        RunResult r = RunInMemory(memory, line);
        EXPECT_EQ(memory.LiveBlocks, 0u);
        EXPECT_EQ(memory.HeldDirectories(), 0u);
        EXPECT_EQ(memory.OpenFiles(), 0u);
        ahead = memory.OpenedAhead.size();
        return r;
      };
      size_t ahead = 0;
      const RunResult serial = run("--jobs=1", ahead);
      EXPECT_EQ(ahead, 0u) << "the serial run lists nothing ahead";
      for (const char* jobs : {"--jobs=2", "--jobs=8"}) {
        SCOPED_TRACE(jobs);
        const RunResult wide = run(jobs, ahead);
        EXPECT_EQ(wide.Status, serial.Status);
        EXPECT_EQ(wide.Console, serial.Console);
        EXPECT_TRUE(wide.Report == serial.Report) << "the reports differ";
        EXPECT_GT(ahead, 0u) << "nothing was listed ahead";
      }
    }
  }
}

// The workers take the files of the next directory while one of the
// current directory's is held at its open: the file of the next directory
// is opened meanwhile, or the test gives up waiting and fails.
TEST(WalkAhead, WorkersTakeTheFilesOfTheDirectoriesThatComeNext) {
  MemoryServices memory;
  const std::string gif = TwoByTwoGif();
  memory.AddFile("/t/first/one.gif", gif);
  memory.AddFile("/t/second/two.gif", gif);
  memory.SetCurrent("/t");
  std::mutex lock;
  std::condition_variable opened;
  bool nextOpened = false;
  bool metWhileHeld = false;
  memory.OnOpen = [&](const std::string& name) {
    std::unique_lock<std::mutex> held(lock);
    if (name == "two.gif") {
      nextOpened = true;
      opened.notify_all();
    } else if (name == "one.gif") {
      // A worker may take the next directory's file before another takes
      // this one: that, too, is a file taken ahead of its directory's turn.
      metWhileHeld = opened.wait_for(held, std::chrono::seconds(10),
                                     [&] { return nextOpened; });
    }
  };
  RunResult wide = RunInMemory(memory, {"--jobs=2", "-r"});
  EXPECT_TRUE(metWhileHeld) << "the next directory's file waited for the turn";

  MemoryServices serialMemory;
  serialMemory.AddFile("/t/first/one.gif", gif);
  serialMemory.AddFile("/t/second/two.gif", gif);
  serialMemory.SetCurrent("/t");
  RunResult serial = RunInMemory(serialMemory, {"--jobs=1", "-r"});
  EXPECT_EQ(wide.Status, serial.Status);
  EXPECT_EQ(wide.Report, serial.Report);
  EXPECT_EQ(wide.Console, serial.Console);
}

// The next subdirectories of a directory are listed at once: the listing
// of b is held until c's has begun on another thread, or the test gives up
// waiting and fails. The look-ahead begins in a, whose subdirectory comes
// before b in the walk's order: the report is still the serial run's.
TEST(WalkAhead, TheNextSubdirectoriesAreListedAtOnce) {
  const std::string gif = TwoByTwoGif();
  auto tree = [&](MemoryServices& memory) {
    memory.AddFile("/t/a/one.gif", gif);
    memory.AddFile("/t/a/inner/two.gif", gif);
    memory.AddFile("/t/b/three.gif", gif);
    memory.AddFile("/t/c/four.gif", gif);
    memory.SetCurrent("/t");
  };
  MemoryServices memory;
  tree(memory);
  std::mutex lock;
  std::condition_variable begun;
  bool secondBegun = false;
  bool metWhileHeld = false;
  memory.OnSearchOpen = [&](const std::string& path) {
    std::unique_lock<std::mutex> held(lock);
    if (path == "/t/c") {
      secondBegun = true;
      begun.notify_all();
    } else if (path == "/t/b") {
      metWhileHeld = begun.wait_for(held, std::chrono::seconds(10),
                                    [&] { return secondBegun; });
    }
  };
  const RunResult wide = RunInMemory(memory, {"--jobs=2", "-r", "-l"});
  EXPECT_TRUE(metWhileHeld) << "the second directory waited for the first's listing";
  MemoryServices serialMemory;
  tree(serialMemory);
  const RunResult serial = RunInMemory(serialMemory, {"--jobs=1", "-r", "-l"});
  ExpectAsSerial(wide, serial, memory);
}

// The run's thread takes back all that threads hold for it while a batch
// of directories is being listed ahead: z's subdirectories, whose listing
// is held until the take-back has begun, as the walk enters a3. The batch
// is let go, the walk lists them at their turn, and the report is the
// serial run's, with nothing left held.
TEST(WalkAhead, ItsThreadsTakenBackWithABatchBeingListed) {
  const std::string gif = TwoByTwoGif();
  auto tree = [&](MemoryServices& memory) {
    for (int i = 1; i <= 6; ++i) {
      memory.AddFile("/t/a" + std::to_string(i) + "/one.gif", gif);
    }
    memory.AddFile("/t/z/c1/two.gif", gif);
    memory.AddFile("/t/z/c2/three.gif", gif);
    memory.SetCurrent("/t");
  };
  MemoryServices memory;
  tree(memory);
  std::mutex lock;
  std::condition_variable taking;
  bool takingBack = false;
  bool metWhileHeld = false;
  bool tookBack = false;
  memory.OnChangeInto = [&](const std::string& path) {
    if (path != "/t/a3") return;
    {
      std::lock_guard<std::mutex> held(lock);
      takingBack = true;
    }
    taking.notify_all();
    while (TakeBackHeldMemory()) tookBack = true;
  };
  memory.OnSearchOpen = [&](const std::string& path) {
    if (path != "/t/z/c1") return;
    std::unique_lock<std::mutex> held(lock);
    metWhileHeld = taking.wait_for(held, std::chrono::seconds(10),
                                   [&] { return takingBack; });
  };
  const RunResult wide = RunInMemory(memory, {"--jobs=4", "-r", "-l"});
  EXPECT_TRUE(metWhileHeld) << "z's subdirectories were not being listed";
  EXPECT_TRUE(tookBack);
  MemoryServices serialMemory;
  tree(serialMemory);
  const RunResult serial = RunInMemory(serialMemory, {"--jobs=1", "-r", "-l"});
  ExpectAsSerial(wide, serial, memory);
}

// Threads refused from any one on: the batches are listed by the run's
// thread, the report is the serial run's, and a system that refused the
// look-ahead's first thread is not asked again for every batch, so a tree
// of twice the directories asks for no more threads.
TEST(WalkAhead, RefusedThreadsNeverChangeTheReport) {
  MemoryServices serialMemory;
  SmallDirectories(serialMemory);
  const RunResult serial = RunInMemory(serialMemory, {"--jobs=1", "-r", "-l"});
  for (int64_t from = 1; from <= 14; ++from) {
    SCOPED_TRACE("threads refused from the " + std::to_string(from) + "th");
    MemoryServices memory;
    SmallDirectories(memory);
    memory.Faults.RefuseThreadsFrom = from;
    const RunResult wide = RunInMemory(memory, {"--jobs=8", "-r", "-l"});
    ExpectAsSerial(wide, serial, memory);
  }
  auto asked = [](size_t tops) {
    MemoryServices memory;
    const std::string gif = TwoByTwoGif();
    for (size_t top = 0; top < tops; ++top) {
      for (size_t sub = 0; sub < 4; ++sub) {
        memory.AddFile("/t/d" + Two(top) + "/s" + Two(sub) + "/a.gif", gif);
      }
    }
    memory.SetCurrent("/t");
    memory.Faults.RefuseThreadsFrom = 1;
    static_cast<void>(RunInMemory(memory, {"--jobs=8", "-r", "-l"}));
    return memory.ThreadsAsked;
  };
  EXPECT_EQ(asked(6), asked(3));
}

// However wide and deep the tree, no more directories are held open ahead
// than the bound, and each directory of the walk is still listed once.
TEST(WalkAhead, HoldsNoMoreThanItsBound) {
  MemoryServices memory;
  const std::string gif = TwoByTwoGif();
  for (size_t i = 0; i < 3 * DirectoriesAheadLimit; ++i) {
    memory.AddFile("/t/wide/w" + std::to_string(1000 + i) + "/f.gif", gif);
  }
  std::string deep = "/t/deep";
  for (size_t i = 0; i < 2 * DirectoriesAheadLimit; ++i) {
    deep += "/x";
    memory.AddFile(deep + "/f.gif", gif);
  }
  memory.SetCurrent("/t");
  std::mutex lock;
  size_t most = 0;
  memory.OnOpen = [&](const std::string&) {
    const size_t held = memory.HeldDirectories();
    std::lock_guard<std::mutex> guard(lock);
    most = std::max(most, held);
  };
  RunResult r = RunInMemory(memory, {"--jobs=8", "-r"});
  EXPECT_EQ(r.Status, 0);
  EXPECT_GT(most, 1u);
  // The one being reported, taken from the look-ahead, beside the rest.
  EXPECT_LE(most, DirectoriesAheadLimit + 1);
  EXPECT_EQ(memory.ListingMasks.size(),
            1 + 1 + 3 * DirectoriesAheadLimit + 1 + 2 * DirectoriesAheadLimit);
  EXPECT_EQ(memory.HeldDirectories(), 0u);
  // Entered through the handles they were held by.
  EXPECT_GT(memory.EnteredHeld, 3 * DirectoriesAheadLimit);
}

// The bound filled by the directories listed ahead and waiting for their
// turn holds the look-ahead back until the run has taken some: those
// listed are kept, and none is listed ahead twice. Here every directory of
// a wide level has a subdirectory, which meets the bound as the level's
// first batch waits.
TEST(WalkAhead, AFullBoundListsNothingTwice) {
  const std::string gif = TwoByTwoGif();
  auto tree = [&](MemoryServices& memory) {
    for (size_t i = 0; i < 2 * DirectoriesAheadLimit; ++i) {
      memory.AddFile("/t/w" + std::to_string(1000 + i) + "/x/f.gif", gif);
    }
    memory.SetCurrent("/t");
  };
  MemoryServices serialMemory;
  tree(serialMemory);
  const RunResult serial = RunInMemory(serialMemory, {"--jobs=1", "-r"});
  MemoryServices memory;
  tree(memory);
  const RunResult wide = RunInMemory(memory, {"--jobs=8", "-r"});
  ExpectAsSerial(wide, serial, memory);
  std::vector<std::string> opened = memory.OpenedAhead;
  std::sort(opened.begin(), opened.end());
  EXPECT_EQ(std::adjacent_find(opened.begin(), opened.end()), opened.end())
      << "a directory listed ahead twice";
  EXPECT_GT(opened.size(), 2 * DirectoriesAheadLimit);
  EXPECT_EQ(memory.ListingMasks.size(), serialMemory.ListingMasks.size());
}

// Memory that runs out as the look-ahead opens the second directory of a
// batch (c, after b, as the walk is in a): the run goes on as --jobs=1
// goes, and the first, opened already, is closed.
TEST(WalkAhead, MemoryThatRunsOutAsABatchIsOpenedLeavesNothingOpen) {
  const std::string gif = TwoByTwoGif();
  auto tree = [&](MemoryServices& memory) {
    memory.AddFile("/t/a/one.gif", gif);
    memory.AddFile("/t/b/two.gif", gif);
    memory.AddFile("/t/c/three.gif", gif);
    memory.SetCurrent("/t");
  };
  MemoryServices serialMemory;
  tree(serialMemory);
  const RunResult serial = RunInMemory(serialMemory, {"--jobs=1", "-r"});
  MemoryServices memory;
  tree(memory);
  bool ranOut = false;
  memory.OnOpenListed = [&](const std::string& path) {
    if (path != "/t/c" || ranOut) return;
    ranOut = true;
    throw std::bad_alloc();
  };
  const RunResult wide = RunInMemory(memory, {"--jobs=4", "-r"});
  EXPECT_TRUE(ranOut);
  ExpectAsSerial(wide, serial, memory);
}

// A directory of more entries than the look-ahead may hold is left to
// the pass, which lists it at its turn: the report is the serial one, and
// the look-ahead goes on beyond it.
TEST(WalkAhead, ADirectoryPastTheBoundIsListedAtItsTurn) {
  const std::string gif = TwoByTwoGif();
  auto tree = [&](MemoryServices& memory) {
    memory.AddFile("/t/a/one.gif", gif);
    for (size_t i = 0; i <= EntriesAheadLimit; ++i) {
      memory.AddFile("/t/b/f" + std::to_string(i) + ".gif", "");
    }
    memory.AddFile("/t/b/inner/two.gif", gif);
    memory.AddFile("/t/c/three.gif", gif);
    memory.SetCurrent("/t");
  };
  MemoryServices serialMemory;
  tree(serialMemory);
  const RunResult serial = RunInMemory(serialMemory, {"--jobs=1", "-r"});
  MemoryServices memory;
  tree(memory);
  const RunResult wide = RunInMemory(memory, {"--jobs=8", "-r"});
  ExpectAsSerial(wide, serial, memory);
  const auto& opened = memory.OpenedAhead;
  EXPECT_NE(std::find(opened.begin(), opened.end(), "/t/b"), opened.end());
  EXPECT_NE(std::find(opened.begin(), opened.end(), "/t/b/inner"), opened.end());
  // b listed ahead and again; c, listed ahead with b, let go with it and
  // listed ahead again once the pass has met b.
  EXPECT_EQ(memory.ListingMasks.size(), 5u + 2u);
}

// Memory refused at any one allocation of a run of --jobs=8 over small
// directories: where the serial run meets no refusal, the report is its
// report; memory the look-ahead or the workers held never makes the
// difference, and nothing stays held.
TEST(WalkAhead, RefusedMemoryNeverChangesTheReport) {
  MemoryServices serialMemory;
  SmallDirectories(serialMemory);
  const RunResult serial = RunInMemory(serialMemory, {"--jobs=1", "-r"});
  ASSERT_EQ(serial.Status, 0);
  bool ahead = false;
  for (int64_t n = 1; n <= 400; n += 3) {
    SCOPED_TRACE(n);
    MemoryServices memory;
    SmallDirectories(memory);
    memory.Faults.FailAllocation = n;
    RunResult r = RunInMemory(memory, {"--jobs=8", "-r"});
    EXPECT_EQ(memory.LiveBlocks, 0u);
    EXPECT_EQ(memory.HeldDirectories(), 0u);
    // A refusal of the list's memory, or of the reader's: where the
    // serial run would meet it too.
    if (r.Report.find("Not Enough Memory") != std::string::npos) continue;
    if (r.Status == 2) continue;
    EXPECT_EQ(r.Status, serial.Status);
    EXPECT_TRUE(r.Report == serial.Report) << "the reports differ";
    EXPECT_EQ(r.Console, serial.Console);
    ahead = ahead || !memory.OpenedAhead.empty();
  }
  EXPECT_TRUE(ahead);
}

}  // namespace
