// The helper threads that read ahead over a cold disk: off where the
// listed files are in memory, on where they are not, and never a cause of
// a difference in the report: not where they run, not where no thread can
// be made, and no FIFO is ever opened by one.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "gif_writer.h"
#include "platform/posix_services.h"
#include "read_ahead/page_cache.h"
#include "read_ahead/read_ahead.h"
#include "support/process_runner.h"
#include "support/refused_threads.h"
#include "support/run_harness.h"

namespace {

using Use = ReadAheadSettings::Helpers;

// The sanitizers' allocators are not safe across a fork made while other
// threads run: a lock one of them held stays held in the child for good.
#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
constexpr bool ForkUnsafeWithThreads = true;
#else
constexpr bool ForkUnsafeWithThreads = false;
#endif

std::string SmallGif(uint16_t width) {
  GifBytes gif;
  Header(gif, "89a", width, 3, ScreenPacked(true, 2));
  ColourTable(gif, 4);
  Trailer(gif);
  return gif.Data;
}

// A tree with files at two levels, a file the mask turns away, a hidden
// one, and a subdirectory of its own below the first.
void MakeTree(const std::string& top) {
  for (int i = 0; i < 40; ++i) {
    WriteFile(top + "/t" + std::to_string(i) + ".gif", SmallGif(10 + i));
  }
  WriteFile(top + "/notes.txt", "not a picture");
  WriteFile(top + "/.hidden.gif", SmallGif(2));
  MakeDirectory(top + "/one");
  MakeDirectory(top + "/one/deep");
  MakeDirectory(top + "/two");
  for (int i = 0; i < 12; ++i) {
    WriteFile(top + "/one/o" + std::to_string(i) + ".gif", SmallGif(30 + i));
    WriteFile(top + "/one/deep/d" + std::to_string(i) + ".gif", SmallGif(50 + i));
    WriteFile(top + "/two/w" + std::to_string(i) + ".gif", SmallGif(70 + i));
  }
}

std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The whole program in a child process over POSIX services made with
// `settings`, as the built program runs over its own: standard output and
// standard error go to files, read once it has ended.
ProcessResult RunWithSettings(const ReadAheadSettings& settings,
                              const std::vector<std::string>& args,
                              const std::string& directory) {
  TempDir outputs;
  const std::string out = outputs.Path + "/out";
  const std::string err = outputs.Path + "/err";
  fflush(nullptr);
  pid_t pid = fork();
  if (pid == 0) {
    int outFd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    int errFd = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (outFd < 0 || errFd < 0 || dup2(outFd, STDOUT_FILENO) < 0 ||
        dup2(errFd, STDERR_FILENO) < 0 || chdir(directory.c_str()) != 0) {
      _exit(120);
    }
    int status;
    {
      ReadAhead ahead(settings);
      PosixServices services(ahead);
      status = RunWithServices(services, ahead, args);
    }
    _exit(status);
  }
  ProcessResult result;
  int status = 0;
  EXPECT_GT(pid, 0);
  EXPECT_EQ(waitpid(pid, &status, 0), pid);
  result.Status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  result.Out = ReadText(out);
  result.Err = ReadText(err);
  return result;
}

// The POSIX services with the read-ahead made with `settings`, as the
// program makes them; each listing may ask from `threads` threads.
struct Helped {
  explicit Helped(const ReadAheadSettings& settings = {}, size_t threads = 1)
      : Ahead(settings), Posix(Ahead), Threads(threads) {}
  ReadAhead Ahead;
  PosixServices Posix;
  size_t Threads;
};

class ReadAheadHelpersTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SavedCwd = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(SavedCwd, 0);
    MakeTree(Dir.Path);
    ASSERT_EQ(chdir(Dir.Path.c_str()), 0);
  }
  void TearDown() override {
    EXPECT_EQ(fchdir(SavedCwd), 0);
    close(SavedCwd);
  }
  // The listing of the current directory as the scan makes it.
  static std::map<std::string, uint64_t> List(Helped& services) {
    std::map<std::string, uint64_t> found;
    services.Ahead.ExpectReads(1024);
    EXPECT_EQ(services.Posix.SearchDirectory(
                  "*.gif", OrdinaryFiles,
                  [&](const DirEntry& entry) { found[entry.Name] = entry.Size; },
                  services.Threads),
              0);
    return found;
  }

  TempDir Dir;
  int SavedCwd = -1;
};

// Just written, the files are in memory: the probe finds the first, and no
// thread is made.
TEST_F(ReadAheadHelpersTest, OffWhereTheFilesAreInMemory) {
  Helped services;
  EXPECT_EQ(List(services).size(), 40u);
  EXPECT_EQ(services.Ahead.HelperCounts().Threads, 0u);
}

// A file dropped from memory is never found in memory, however quickly the
// device could bring its page back: a read that only must not wait started
// that read, and now and then the page came before the read looked.
TEST_F(ReadAheadHelpersTest, ADroppedFileIsNeverFoundInMemory) {
  int fd = open("t0.gif", O_RDONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  if (FirstPageCached(fd) < 0) {
    close(fd);
    GTEST_SKIP() << "this kernel cannot ask the page cache without a read";
  }
  int foundInMemory = 0;
  for (int i = 0; i < 2000; ++i) {
    ASSERT_EQ(fdatasync(fd), 0);
    ASSERT_EQ(posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED), 0);
    if (FirstPageCached(fd) == 1) {
      close(fd);
      GTEST_SKIP() << "this file system keeps its files in memory";
    }
    if (StartIsInMemory(fd)) ++foundInMemory;
  }
  close(fd);
  EXPECT_EQ(foundInMemory, 0);
}

// Writes the file out and drops it from memory; false where it stays there
// (a file system that keeps its files in memory). Asked without a read,
// which would fetch the page again.
bool DropFromMemory(const std::string& name) {
  int fd = open(name.c_str(), O_RDONLY | O_CLOEXEC);
  EXPECT_GE(fd, 0);
  if (fd < 0) return false;
  EXPECT_EQ(fdatasync(fd), 0);
  EXPECT_EQ(posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED), 0);
  void* map = mmap(nullptr, 1, PROT_READ, MAP_SHARED, fd, 0);
  EXPECT_NE(map, MAP_FAILED);
  unsigned char resident = 1;
  if (map != MAP_FAILED) {
    EXPECT_EQ(mincore(map, 1, &resident), 0);
    munmap(map, 1);
  }
  close(fd);
  return (resident & 1) == 0;
}

// The first `count` files named `prefix`N.gif of the current directory.
bool DropFromMemory(const std::string& prefix, int count) {
  for (int i = 0; i < count; ++i) {
    if (!DropFromMemory(prefix + std::to_string(i) + ".gif")) return false;
  }
  return true;
}

// Written out and dropped from memory, the files are on the disk only: the
// probe finds the first of them there and the helpers take the rest, also
// with --jobs above 1.
TEST_F(ReadAheadHelpersTest, OnWhereTheFilesAreNotInMemory) {
  for (size_t jobs : {1, 8}) {
    SCOPED_TRACE("--jobs=" + std::to_string(jobs));
    if (!DropFromMemory("t", 40)) {
      GTEST_SKIP() << "this file system keeps its files in memory";
    }
    Helped services({}, jobs);
    EXPECT_EQ(List(services).size(), 40u);
    ReadAheadCounts counts = services.Ahead.HelperCounts();
    EXPECT_EQ(counts.Threads, BuiltHelperThreads());
    if (counts.Threads == 0) return;
    // The probe's own file and those the listing delivered before it are
    // not handed; all after it are.
    EXPECT_GT(counts.FilesOpened, 0u);
    EXPECT_LE(counts.FilesOpened, 40u);
    EXPECT_EQ(counts.FilesAdvised, counts.FilesOpened);
  }
}

// Dropped from memory, a directory of more names than the listing takes on
// one thread is found cold at its first regular file, before any batch is
// asked: the rest is listed behind the helpers one name at a time, no
// listing thread is made, and the listing is the same as in memory.
TEST_F(ReadAheadHelpersTest, AColdDirectoryIsListedBehindTheHelpers) {
  MakeDirectory(Dir.Path + "/many");
  ASSERT_EQ(chdir("many"), 0);
  for (int i = 0; i < 300; ++i) {
    WriteFile("m" + std::to_string(i) + ".gif", SmallGif(2 + i % 90));
  }
  Helped warm({}, 8);
  std::map<std::string, uint64_t> inMemory = List(warm);
  EXPECT_EQ(inMemory.size(), 300u);
  EXPECT_GT(warm.Posix.ListingThreads(), 0u);
  for (const auto& file : inMemory) {
    if (!DropFromMemory(file.first)) {
      GTEST_SKIP() << "this file system keeps its files in memory";
    }
  }
  Helped cold({}, 8);
  EXPECT_EQ(List(cold), inMemory);
  if (cold.Ahead.HelperCounts().Threads == 0) {
    GTEST_SKIP() << "this file system keeps its files in memory, or the "
                    "build has no helpers";
  }
  EXPECT_EQ(cold.Posix.ListingThreads(), 0u);
}

// Once the helpers run, every directory they did not read ahead is asked
// again: one whose files are in memory gives them nothing, neither its
// names nor its plan nor its subdirectories; one dropped from memory gives
// them its names as the first did.
TEST_F(ReadAheadHelpersTest, AWarmDirectoryAfterAColdOneGivesTheHelpersNothing) {
  if (!DropFromMemory("t", 40) || !DropFromMemory("two/w", 12)) {
    GTEST_SKIP() << "this file system keeps its files in memory";
  }
  struct stat deep;
  ASSERT_EQ(stat("one/deep", &deep), 0);
  Helped services;
  EXPECT_EQ(List(services).size(), 40u);
  const ReadAheadCounts first = services.Ahead.HelperCounts();
  if (first.Threads == 0) GTEST_SKIP() << "the build has no helpers";
  ASSERT_GT(first.FilesOpened, 0u);

  ASSERT_EQ(services.Posix.ChangeDirectory("one"), 0);
  std::map<std::string, uint64_t> warm = List(services);
  EXPECT_EQ(warm.size(), 12u);
  ASSERT_GT(services.Ahead.FilesAhead(FileOrder::Listed), 0u);
  std::vector<std::string> names;
  for (const auto& file : warm) names.push_back(file.first);
  for (const std::string& name : names) services.Ahead.FileAhead(name, 1024);
  EXPECT_EQ(services.Ahead.FilesAhead(FileOrder::Any), 0u);
  services.Ahead.WillEnter("deep", DirId{static_cast<uint64_t>(deep.st_dev),
                                   static_cast<uint64_t>(deep.st_ino)});
  services.Ahead.EndFiles();
  const ReadAheadCounts second = services.Ahead.HelperCounts();
  EXPECT_EQ(second.FilesOpened, first.FilesOpened);
  EXPECT_EQ(second.DirectoriesRead, first.DirectoriesRead);

  ASSERT_EQ(services.Posix.ChangeDirectory("../two"), 0);
  EXPECT_EQ(List(services).size(), 12u);
  EXPECT_GT(services.Ahead.HelperCounts().FilesOpened, second.FilesOpened);
}

// With helpers from the first listing on, the listing delivers exactly
// what it delivers without them, and they open each file the mask takes,
// and nothing else.
TEST_F(ReadAheadHelpersTest, ListingIsTheSameWithAndWithout) {
  ReadAheadSettings never;
  never.Use = Use::Never;
  Helped plain(never);
  ReadAheadSettings always;
  always.Use = Use::Always;
  Helped helped(always);
  EXPECT_EQ(List(helped), List(plain));
  ReadAheadCounts counts = helped.Ahead.HelperCounts();
  EXPECT_EQ(counts.Threads, BuiltHelperThreads());
  if (counts.Threads > 0) {
    EXPECT_EQ(counts.FilesOpened, 40u);
    EXPECT_EQ(counts.FilesAdvised, 40u);
  }
  EXPECT_EQ(plain.Ahead.HelperCounts().Threads, 0u);
}

// The report with helpers walking the tree ahead, and with threads that
// cannot be made, all or all but one, is the report without them, byte for
// byte, at every level.
TEST_F(ReadAheadHelpersTest, ReportIsTheSameWhateverTheThreads) {
  ReadAheadSettings always;
  always.Use = Use::Always;
  ReadAheadSettings refused = always;
  refused.MakeThread = RefuseThread;
  ReadAheadSettings one = always;
  one.MakeThread = RefuseAfterThreadsLeft;
  for (const char* level : {"-l", "-m", "-e", "--json"}) {
    SCOPED_TRACE(level);
    const std::vector<std::string> args{"-r", level, "*.gif"};
    ProcessResult plain = RunTrovikBinary(args, Dir.Path);
    ASSERT_EQ(plain.Status, 0) << plain.Err;
    for (const ReadAheadSettings* settings : {&always, &refused, &one}) {
      ThreadsLeft = 1;
      ProcessResult helped = RunWithSettings(*settings, args, Dir.Path);
      EXPECT_EQ(helped.Status, plain.Status);
      EXPECT_EQ(helped.Out, plain.Out);
      EXPECT_EQ(helped.Err, plain.Err);
    }
  }
}

// A thread that cannot be made leaves the listing to the run alone.
TEST_F(ReadAheadHelpersTest, NoThreadNoHelpers) {
  ReadAheadSettings refused;
  refused.Use = Use::Always;
  refused.MakeThread = RefuseThread;
  Helped services(refused);
  EXPECT_EQ(List(services).size(), 40u);
  EXPECT_EQ(services.Ahead.HelperCounts().Threads, 0u);
}

// Opening a FIFO for reading releases a writer waiting on it: a helper
// must never do it, whether the FIFO stands under a matching name in the
// listing, behind a link, or in a subdirectory the helpers read ahead.
struct WaitingWriter {
  explicit WaitingWriter(std::string path) : Path(std::move(path)) {
    EXPECT_EQ(pthread_create(&Thread, nullptr, Wait, this), 0);
  }
  ~WaitingWriter() {
    // Our own reader lets the writer's open return.
    int fd = open(Path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    pthread_join(Thread, nullptr);
    if (fd >= 0) close(fd);
  }
  static void* Wait(void* self) {
    auto* writer = static_cast<WaitingWriter*>(self);
    int fd = open(writer->Path.c_str(), O_WRONLY | O_CLOEXEC);
    writer->Released = true;
    if (fd >= 0) close(fd);
    return nullptr;
  }
  std::string Path;
  pthread_t Thread{};
  std::atomic<bool> Released{false};
};

TEST_F(ReadAheadHelpersTest, NoFifoIsEverOpened) {
  ASSERT_EQ(mkfifo("pipe.gif", 0644), 0);
  ASSERT_EQ(symlink("pipe.gif", "link.gif"), 0);
  ASSERT_EQ(mkfifo("one/deeppipe.gif", 0644), 0);
  ASSERT_EQ(mkfifo("one/deep/pipe.gif", 0644), 0);
  ProcessResult plain = RunTrovikBinary({"-r", "-m", "*.gif"}, Dir.Path);
  ReadAheadSettings always;
  always.Use = Use::Always;
  WaitingWriter top(Dir.Path + "/pipe.gif");
  WaitingWriter below(Dir.Path + "/one/deeppipe.gif");
  WaitingWriter deeper(Dir.Path + "/one/deep/pipe.gif");
  for (int run = 0; run < 3; ++run) {
    // Under a sanitizer the fork cannot be made while the writers' threads
    // run; there the listing below is checked alone.
    if (!ForkUnsafeWithThreads) {
      ProcessResult helped =
          RunWithSettings(always, {"-r", "-m", "*.gif"}, Dir.Path);
      EXPECT_EQ(helped.Out, plain.Out);
    }
    {
      Helped services(always);
      EXPECT_EQ(List(services).size(), 40u);
      static_cast<void>(services.Ahead.HelperCounts());
    }
  }
  EXPECT_FALSE(top.Released);
  EXPECT_FALSE(below.Released);
  EXPECT_FALSE(deeper.Released);
}

}  // namespace
