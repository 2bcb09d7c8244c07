// The listing's status queries asked from several threads (--jobs above
// 1): the same entries, in the same order and with the same facts as the
// serial listing, over every kind of entry and more names than the
// batches hold; the same where no thread or only one can be made; a name
// removed after it was read as the serial listing shows it; a sink
// that throws leaves no thread at work and the services as good as new;
// and the run's thread takes the threads back between listings alone.

#include "platform/status_queries.h"

#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "platform/break_flag.h"
#include "platform/end_run.h"
#include "platform/posix_services.h"
#include "platform/spare_memory.h"
#include "support/process_runner.h"
#include "support/refused_threads.h"

namespace {

// Three batches' worth, the last one part filled, so that both batches
// are filled again while the other is asked.
constexpr size_t ManyNames = 2 * StatusBatchNames + 700;

void SetModified(const std::string& name, time_t when) {
  const timespec times[2] = {{when, 0}, {when, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, name.c_str(), times, AT_SYMLINK_NOFOLLOW), 0)
      << name;
}

std::string Shown(const DirEntry& e) {
  return e.Name + " attr " + std::to_string(e.Attr) + " stamp " +
         std::to_string(e.Stamp) + " size " + std::to_string(e.Size) +
         " mtime " + std::to_string(e.MTime) + " id " +
         std::to_string(e.Id.Device) + ":" + std::to_string(e.Id.Inode) +
         (e.LinkToDirectory ? " to a directory" : "");
}

std::vector<std::string> List(DosServices& services, const std::string& mask,
                              uint8_t filter) {
  std::vector<std::string> found;
  EXPECT_EQ(services.SearchDirectory(
                mask, filter, [&](DirEntry& e) { found.push_back(Shown(e)); }),
            0);
  return found;
}

// The names of the current directory as readdir gives them.
std::vector<std::string> ReaddirOrder() {
  std::vector<std::string> names;
  DIR* dir = opendir(".");
  EXPECT_NE(dir, nullptr);
  if (dir == nullptr) return names;
  while (const dirent* found = readdir(dir)) {
    std::string name = found->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  closedir(dir);
  return names;
}

// Every thread made, as it was made: its stack, and whether the thread
// that made it (whose mask it takes) had every signal blocked.
struct Made {
  size_t Stack = 0;
  bool SignalsBlocked = false;
};
std::vector<Made> MadeThreads;
int RecordThread(pthread_t* thread, const pthread_attr_t* attr,
                 void* (*start)(void*), void* arg) {
  Made made;
  if (attr != nullptr) pthread_attr_getstacksize(attr, &made.Stack);
  sigset_t now;
  pthread_sigmask(SIG_BLOCK, nullptr, &now);
  made.SignalsBlocked = true;
  for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE, SIGUSR1,
                     SIGCHLD, SIGALRM, SIGXFSZ}) {
    if (sigismember(&now, signal) != 1) made.SignalsBlocked = false;
  }
  MadeThreads.push_back(made);
  return pthread_create(thread, attr, start, arg);
}

// Threads that wait at a gate before they take any work, so that a test
// knows which queries come after what it did.
std::atomic<bool> GateOpen{false};
struct GatedStart {
  void* (*Start)(void*);
  void* Arg;
};
void* PassGate(void* gated) {
  GatedStart start = *static_cast<GatedStart*>(gated);
  delete static_cast<GatedStart*>(gated);
  while (!GateOpen) std::this_thread::yield();
  return start.Start(start.Arg);
}
int MakeGated(pthread_t* thread, const pthread_attr_t* attr,
              void* (*start)(void*), void* arg) {
  auto* gated = new GatedStart{start, arg};
  int code = pthread_create(thread, attr, PassGate, gated);
  if (code != 0) delete gated;
  return code;
}
// Opens the gate as it goes, so that the services' threads can end.
struct GateScope {
  GateScope() { GateOpen = false; }
  ~GateScope() { GateOpen = true; }
};

// The POSIX services whose every listing may ask from `threads` threads,
// as a run with --jobs asks them, their threads made by `make`.
class Lister : public PosixServices {
 public:
  explicit Lister(size_t threads, ThreadMaker make = {})
      : PosixServices(std::move(make)), Threads(threads) {}
  int SearchDirectory(const FileMasks& mask, uint8_t filter,
                      const EntrySink& sink, size_t = 1,
                      const EntrySink* subdirectories = nullptr) override {
    return PosixServices::SearchDirectory(mask, filter, sink, Threads,
                                          subdirectories);
  }

 private:
  size_t Threads;
};

// A tree made once: big/ with more names than the batches hold and every
// kind of entry among them, files of many sizes and times, and names the
// mask turns away; small/ with fewer names than a batch asks threads for.
class ListingWithThreads : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    Tree = new TempDir;
    const std::string big = Tree->Path + "/big";
    MakeDirectory(big);
    MakeDirectory(Tree->Path + "/small");
    for (size_t i = 0; i < 20; ++i) {
      WriteFile(Tree->Path + "/small/s" + std::to_string(i) + ".gif", "GIF89a");
    }
    int saved = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_EQ(chdir(big.c_str()), 0);
    for (size_t i = 0; i < ManyNames; ++i) {
      std::string name = "f" + std::to_string(i) + ".gif";
      WriteFile(name, std::string(i % 700, 'x'));
      SetModified(name, 803205010 + static_cast<time_t>(i) * 1511);
      if (i % 3 == 0) WriteFile("n" + std::to_string(i) + ".txt", "no picture");
    }
    WriteFile("locked.gif", "GIF87a");
    ASSERT_EQ(chmod("locked.gif", 0444), 0);
    WriteFile(".hidden.gif", "GIF89a");
    MakeDirectory("sub.gif");
    ASSERT_EQ(mkfifo("fifo.gif", 0644), 0);
    ASSERT_EQ(symlink("f7.gif", "to-file.gif"), 0);
    ASSERT_EQ(symlink("sub.gif", "to-dir.gif"), 0);
    ASSERT_EQ(symlink("nowhere", "dangling.gif"), 0);
    SetModified("dangling.gif", 951827697);
    EXPECT_EQ(fchdir(saved), 0);
    close(saved);
  }
  static void TearDownTestSuite() { delete Tree; }

  void SetUp() override {
    setenv("TZ", "UTC0", 1);
    tzset();
    SavedCwd = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(SavedCwd, 0);
    ASSERT_EQ(chdir((Tree->Path + "/big").c_str()), 0);
  }
  void TearDown() override {
    EXPECT_EQ(fchdir(SavedCwd), 0);
    close(SavedCwd);
    BreakState = BreakNone;
  }

  static TempDir* Tree;
  int SavedCwd = -1;
};

TempDir* ListingWithThreads::Tree = nullptr;

const struct {
  const char* Mask;
  uint8_t Filter;
} Searches[] = {
    {"*.gif", OrdinaryFiles},  // the file list's
    {"*.gif", AnyEntry},
    {"*", AnyEntry},
    {"F1*.GIF", OrdinaryFiles},
    {"*.txt", AnyEntry},
    {"nothing*", AnyEntry},
};

TEST_F(ListingWithThreads, SameEntriesInTheSameOrderHoweverManyThreads) {
  PosixServices serial;
  Lister asOne(1);
  Lister threads(8);
  Lister refused(8, RefuseThread);
  ThreadsLeft = 1;
  Lister onlyOne(8, RefuseAfterThreadsLeft);
  const struct {
    const char* What;
    PosixServices& Services;
    size_t Threads;
  } variants[] = {
      {"--jobs=1", asOne, 0},
      {"threads", threads, StatusThreadsLimit},
      {"every thread refused", refused, 0},
      {"one thread made", onlyOne, 1},
  };
  for (const auto& search : Searches) {
    SCOPED_TRACE(search.Mask + std::string(" filter ") +
                 std::to_string(search.Filter));
    const std::vector<std::string> expected =
        List(serial, search.Mask, search.Filter);
    for (const auto& variant : variants) {
      SCOPED_TRACE(variant.What);
      EXPECT_EQ(List(variant.Services, search.Mask, search.Filter), expected);
    }
  }
  for (const auto& variant : variants) {
    EXPECT_EQ(variant.Services.ListingThreads(), variant.Threads) << variant.What;
  }

  // What the serial listing is compared with: every file, in readdir's
  // order, and every kind of entry as it is.
  std::vector<std::string> names;
  Lister check(8);
  std::vector<DirEntry> entries;
  EXPECT_EQ(check.SearchDirectory("*.gif", AnyEntry,
                                  [&](DirEntry& e) { entries.push_back(e); }),
            0);
  for (const DirEntry& e : entries) names.push_back(e.Name);
  std::vector<std::string> order;
  for (const std::string& name : ReaddirOrder()) {
    if (name.size() > 4 && name.compare(name.size() - 4, 4, ".gif") == 0) {
      order.push_back(name);
    }
  }
  EXPECT_EQ(names, order);
  EXPECT_EQ(entries.size(), ManyNames + 7);
  const struct {
    const char* Name;
    uint8_t Attr;
    bool LinkToDirectory;
  } kinds[] = {
      {"f7.gif", 0, false},
      {"locked.gif", AttrReadOnly, false},
      {".hidden.gif", AttrHidden, false},
      {"sub.gif", AttrDirectory, false},
      {"fifo.gif", AttrSystem, false},
      {"to-file.gif", 0, false},
      {"to-dir.gif", AttrSystem, true},
      {"dangling.gif", AttrSystem, false},
  };
  for (const auto& kind : kinds) {
    SCOPED_TRACE(kind.Name);
    size_t found = 0;
    while (found < entries.size() && entries[found].Name != kind.Name) ++found;
    ASSERT_LT(found, entries.size());
    EXPECT_EQ(entries[found].Attr, kind.Attr);
    EXPECT_EQ(entries[found].LinkToDirectory, kind.LinkToDirectory);
  }
}

// A name whose status cannot be had by the time it is asked is a system
// entry, with nothing else known of it, as in the serial listing: the file
// list's filter leaves it out. The run asks the first chunk itself while
// the threads wait at their gate, removes two later names at the first
// entry, and only then lets the threads ask the rest; where no thread is
// made, the run asks each chunk as it delivers it.
TEST_F(ListingWithThreads, NameRemovedAfterItWasReadIsASystemEntry) {
  ASSERT_EQ(chdir(Tree->Path.c_str()), 0);
  for (auto make : {MakeGated, RefuseThread}) {
    for (uint8_t filter : {OrdinaryFiles, AnyEntry}) {
      SCOPED_TRACE(make == MakeGated ? "threads" : "no thread");
      SCOPED_TRACE(filter == AnyEntry ? "every entry" : "files only");
      TempDir dir;
      ASSERT_EQ(chdir(dir.Path.c_str()), 0);
      for (size_t i = 0; i < 600; ++i) {
        WriteFile("r" + std::to_string(i) + ".gif", "GIF89a");
      }
      const std::vector<std::string> order = ReaddirOrder();
      ASSERT_EQ(order.size(), 600u);
      const std::string removed[] = {order[100], order[599]};

      std::vector<DirEntry> entries;
      {
        Lister services(8, make);
        GateScope gate;
        EXPECT_EQ(services.SearchDirectory(
                      "*.gif", filter,
                      [&](DirEntry& e) {
                        if (entries.empty()) {
                          for (const std::string& name : removed) {
                            EXPECT_EQ(unlink(name.c_str()), 0);
                          }
                          GateOpen = true;
                        }
                        entries.push_back(e);
                      }),
                  0);
        EXPECT_EQ(services.ListingThreads(),
                  make == MakeGated ? StatusThreadsLimit : 0u);
      }
      std::vector<std::string> expected;
      for (const std::string& name : order) {
        bool gone = name == removed[0] || name == removed[1];
        if (gone && filter == OrdinaryFiles) continue;
        DirEntry e;
        e.Name = name;
        if (gone) {
          e.Attr = AttrSystem;
        } else {
          struct stat st {};
          EXPECT_EQ(stat(name.c_str(), &st), 0);
          e.Size = 6;
          e.MTime = st.st_mtime;
          e.Id = DirId{static_cast<uint64_t>(st.st_dev),
                       static_cast<uint64_t>(st.st_ino)};
        }
        expected.push_back(Shown(e));
      }
      std::vector<std::string> shown;
      for (DirEntry& e : entries) {
        if (e.Attr != AttrSystem) e.Stamp = 0;  // the stamp is not the point
        shown.push_back(Shown(e));
      }
      EXPECT_EQ(shown, expected);
      ASSERT_EQ(chdir(Tree->Path.c_str()), 0);
    }
  }
}

// However a sink's throw cuts a listing short, in a batch's first chunk or
// its last, in the batch asked first or a later one, no entry after the
// throw is delivered, no descriptor stays open, no thread is left working
// on a batch (the sanitizers would see it), and the next search is whole.
TEST_F(ListingWithThreads, SinkThatThrowsLeavesTheServicesAsGoodAsNew) {
  PosixServices serial;
  const std::vector<std::string> whole = List(serial, "*.gif", OrdinaryFiles);
  ASSERT_GT(whole.size(), 2 * StatusBatchNames);
  enum class Throw { NoMemory, Break };
  const struct {
    size_t At;
    Throw What;
  } cases[] = {
      {0, Throw::NoMemory},
      {1, Throw::Break},
      {StatusChunkNames - 1, Throw::NoMemory},
      {StatusChunkNames, Throw::Break},
      {1000, Throw::Break},
      {StatusBatchNames - 1, Throw::NoMemory},
      {StatusBatchNames, Throw::Break},
      {2 * StatusBatchNames + 5, Throw::NoMemory},
      {whole.size() - 1, Throw::Break},
  };
  Lister services(8);
  const int descriptors = OpenDescriptors();
  for (const auto& c : cases) {
    SCOPED_TRACE("throws at entry " + std::to_string(c.At));
    size_t delivered = 0;
    auto sink = [&](DirEntry&) {
      if (delivered++ == c.At) {
        if (c.What == Throw::NoMemory) throw std::bad_alloc();
        BreakState = BreakRequested;
      }
      // As the file list's sink: a break ends a long listing at once.
      CheckBreak();
    };
    if (c.What == Throw::NoMemory) {
      EXPECT_THROW(static_cast<void>(
                       services.SearchDirectory("*.gif", OrdinaryFiles, sink)),
                   std::bad_alloc);
    } else {
      EXPECT_THROW(static_cast<void>(
                       services.SearchDirectory("*.gif", OrdinaryFiles, sink)),
                   RunEnded);
    }
    BreakState = BreakNone;
    EXPECT_EQ(delivered, c.At + 1);
    EXPECT_EQ(OpenDescriptors(), descriptors);
    EXPECT_EQ(List(services, "*.gif", OrdinaryFiles), whole);
  }
  EXPECT_EQ(services.ListingThreads(), StatusThreadsLimit);
}

// Made at the first batch that needs them, once, never more than allowed
// nor more than the limit, with small stacks and every signal blocked, so
// that a break always reaches the run's own thread.
TEST_F(ListingWithThreads, ThreadsAreMadeOnceWhereABatchNeedsThem) {
  const struct {
    size_t Jobs;
    size_t Threads;
  } cases[] = {
      {1, 0},
      {2, 1},
      {4, 3},
      {8, StatusThreadsLimit},
      {64, StatusThreadsLimit},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("--jobs=" + std::to_string(c.Jobs));
    MadeThreads.clear();
    {
      Lister services(c.Jobs, RecordThread);
      ASSERT_EQ(chdir("../small"), 0);
      EXPECT_EQ(List(services, "*.gif", OrdinaryFiles).size(), 20u);
      EXPECT_EQ(MadeThreads.size(), 0u) << "a small directory needs none";
      ASSERT_EQ(chdir("../big"), 0);
      for (int round = 0; round < 2; ++round) {
        EXPECT_EQ(List(services, "*.gif", OrdinaryFiles).size(), ManyNames + 2);
      }
      EXPECT_EQ(services.ListingThreads(), c.Threads);
    }
    EXPECT_EQ(MadeThreads.size(), c.Threads);
    for (const Made& made : MadeThreads) {
      EXPECT_TRUE(made.SignalsBlocked);
      EXPECT_GT(made.Stack, 0u);
      // Far below the usual 8 MiB; the sanitizers' builds give more.
      EXPECT_LE(made.Stack, size_t{1} << 20);
    }
  }
  // The mask of the thread that made them is its own again.
  sigset_t now;
  pthread_sigmask(SIG_BLOCK, nullptr, &now);
  EXPECT_EQ(sigismember(&now, SIGINT), 0);
}

// Between listings their threads and batches are memory held for the run,
// which the run's thread takes back once and for the rest of the run; in
// the middle of a listing, which reads the batches, they are not.
TEST_F(ListingWithThreads, TheRunTakesTheThreadsBackBetweenListingsOnly) {
  PosixServices serial;
  const std::vector<std::string> whole = List(serial, "*.gif", OrdinaryFiles);
  ASSERT_TRUE(SetMemoryAside());  // this thread is the run's
  MadeThreads.clear();
  {
    Lister services(8, RecordThread);
    std::vector<std::string> found;
    bool tookBack = true;
    EXPECT_EQ(services.SearchDirectory("*.gif", OrdinaryFiles,
                                       [&](DirEntry& e) {
                                         if (found.size() == StatusBatchNames + 5) {
                                           tookBack = TakeBackHeldMemory();
                                         }
                                         found.push_back(Shown(e));
                                       }),
              0);
    EXPECT_FALSE(tookBack);
    EXPECT_EQ(found, whole);
    EXPECT_EQ(services.ListingThreads(), StatusThreadsLimit);

    EXPECT_TRUE(TakeBackHeldMemory());
    EXPECT_EQ(services.ListingThreads(), 0u);
    EXPECT_FALSE(TakeBackHeldMemory());
    EXPECT_EQ(List(services, "*.gif", OrdinaryFiles), whole);
    EXPECT_EQ(services.ListingThreads(), 0u);
    EXPECT_FALSE(TakeBackHeldMemory()) << "listed as --jobs=1, nothing held";
  }
  EXPECT_EQ(MadeThreads.size(), StatusThreadsLimit);
  {
    // Services that go leave nothing held behind them.
    Lister services(8);
    EXPECT_EQ(List(services, "*.gif", OrdinaryFiles), whole);
  }
  EXPECT_FALSE(TakeBackHeldMemory());
  GiveBackSpareMemory();
}

}  // namespace
