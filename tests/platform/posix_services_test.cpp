#include "platform/posix_services.h"

#include <fcntl.h>
#include <limits.h>
#include <pthread.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <map>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "platform/break_flag.h"
#include "read_ahead/read_ahead.h"
#include "read_ahead/read_ahead_numbers.h"
#include "support/process_runner.h"

namespace {

// Each test stands in a fresh directory and leaves the process where it
// found it.
class PosixServicesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetZone("UTC0");
    SavedCwd = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(SavedCwd, 0);
    ASSERT_EQ(chdir(Dir.Path.c_str()), 0);
    Physical = PhysicalPath(Dir.Path);
  }
  void TearDown() override {
    EXPECT_EQ(fchdir(SavedCwd), 0);
    close(SavedCwd);
    SetZone("UTC0");
    BreakState = BreakNone;
  }
  static void SetZone(const char* zone) {
    setenv("TZ", zone, 1);
    tzset();
  }

  TempDir Dir;
  std::string Physical;
  int SavedCwd = -1;
  ReadAhead Ahead;
  PosixServices Services{Ahead};
};

std::map<std::string, DirEntry> Search(PosixServices& services,
                                       const std::string& mask,
                                       uint8_t filter) {
  std::map<std::string, DirEntry> found;
  EXPECT_EQ(services.SearchDirectory(
                mask, filter, [&](const DirEntry& e) { found[e.Name] = e; }),
            0);
  return found;
}

std::set<std::string> NamesOf(const std::map<std::string, DirEntry>& found) {
  std::set<std::string> names;
  for (const auto& item : found) names.insert(item.first);
  return names;
}

void SetModified(const char* name, time_t when, int flags = 0) {
  const timespec times[2] = {{when, 0}, {when, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, name, times, flags), 0) << name;
}

DirId IdOf(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(stat(path.c_str(), &st), 0) << path;
  return DirId{static_cast<uint64_t>(st.st_dev),
               static_cast<uint64_t>(st.st_ino)};
}

// Shows whether a call left a descriptor behind.
int LowestFreeDescriptor() {
  int fd = open("/dev/null", O_RDONLY | O_CLOEXEC);
  if (fd >= 0) close(fd);
  return fd;
}

// Standard output on another descriptor for the life of the value. Nothing
// may be checked meanwhile: a failure message would go there too.
struct StdoutTo {
  explicit StdoutTo(int fd) : Saved(dup(STDOUT_FILENO)) {
    fflush(stdout);
    dup2(fd, STDOUT_FILENO);
  }
  ~StdoutTo() {
    dup2(Saved, STDOUT_FILENO);
    close(Saved);
  }
  int Saved;
};

// The test process gets its own signal actions back. Meanwhile the breaks
// start at their defaults, as for a program started from a terminal, even
// when the tests themselves run where they arrive ignored.
struct SavedSignals {
  SavedSignals() {
    for (size_t i = 0; i < 4; ++i) sigaction(Signals[i], nullptr, &Actions[i]);
    signal(SIGINT, SIG_DFL);
    signal(SIGTERM, SIG_DFL);
  }
  ~SavedSignals() {
    for (size_t i = 0; i < 4; ++i) sigaction(Signals[i], &Actions[i], nullptr);
  }
  const int Signals[4] = {SIGINT, SIGTERM, SIGPIPE, SIGXFSZ};
  struct sigaction Actions[4];
};

void (*HandlerOf(int signal))(int) {
  struct sigaction now {};
  sigaction(signal, nullptr, &now);
  return now.sa_handler;
}

TEST_F(PosixServicesTest, AttributesFollowTheKindOfEntry) {
  WriteFile("plain.gif", "GIF89a");
  WriteFile("locked.gif", "GIF87a");
  ASSERT_EQ(chmod("locked.gif", 0444), 0);
  WriteFile(".hidden.gif", "GIF89a");
  ASSERT_EQ(mkfifo("fifo", 0644), 0);
  MakeDirectory("sub");
  ASSERT_EQ(symlink("plain.gif", "to-file"), 0);
  ASSERT_EQ(symlink("sub", "to-dir"), 0);
  ASSERT_EQ(symlink("nowhere", "dangling"), 0);

  const struct {
    const char* Name;
    uint8_t Attr;
  } cases[] = {
      {"plain.gif", 0},
      {"locked.gif", AttrReadOnly},
      {".hidden.gif", AttrHidden},
      {"fifo", AttrSystem},
      {"sub", AttrDirectory},
      {"to-file", 0},
      {"to-dir", AttrSystem},
      {"dangling", AttrSystem},
      {".", AttrHidden | AttrDirectory},
      {"..", AttrHidden | AttrDirectory},
  };
  std::map<std::string, DirEntry> all = Search(Services, "*", 0x3F);
  EXPECT_EQ(all.size(), std::size(cases));
  for (const auto& c : cases) {
    auto found = all.find(c.Name);
    ASSERT_NE(found, all.end()) << c.Name;
    EXPECT_EQ(found->second.Attr, c.Attr) << c.Name;
  }
  EXPECT_TRUE(all["sub"].Id == IdOf("sub"));

  // The file list's filter: ordinary files only, read-only ones among them.
  EXPECT_EQ(NamesOf(Search(Services, "*", AttrArchive)),
            (std::set<std::string>{"locked.gif", "plain.gif", "to-file"}));

  // The recursion's subdirectories, from the same search whatever its
  // mask: real directories without a leading dot, one the mask takes too.
  MakeDirectory(".dotdir");
  MakeDirectory("pics.gif");
  std::map<std::string, DirEntry> subdirectories;
  std::set<std::string> files;
  const EntrySink walk = [&](DirEntry& entry) {
    subdirectories[entry.Name] = entry;
  };
  EXPECT_EQ(Services.SearchDirectory(
                "*.gif", AttrArchive,
                [&](DirEntry& entry) { files.insert(entry.Name); }, 1, &walk),
            0);
  EXPECT_EQ(files, (std::set<std::string>{"locked.gif", "plain.gif"}));
  EXPECT_EQ(NamesOf(subdirectories), (std::set<std::string>{"pics.gif", "sub"}));
  EXPECT_EQ(subdirectories["sub"].Attr, AttrDirectory);
  EXPECT_TRUE(subdirectories["sub"].Id == IdOf("sub"));
}

TEST_F(PosixServicesTest, LinkToFileIsListedWithTheTargetsSizeAndTime) {
  WriteFile("target.gif", std::string(1000, 'x'));
  SetModified("target.gif", 803205010);  // 1995-06-15 08:30:10
  ASSERT_EQ(symlink("target.gif", "link.gif"), 0);
  SetModified("link.gif", 951827697, AT_SYMLINK_NOFOLLOW);

  std::map<std::string, DirEntry> found = Search(Services, "*.gif", AttrArchive);
  ASSERT_EQ(found.size(), 2u);
  const DirEntry& link = found["link.gif"];
  EXPECT_EQ(link.Attr, 0);
  EXPECT_EQ(link.Size, 1000u);
  EXPECT_EQ(link.Stamp, 0x1ECF43C5u);
  EXPECT_TRUE(link.Id == found["target.gif"].Id);
}

TEST_F(PosixServicesTest, SearchDeliversTheNamesTheMaskMatches) {
  for (const char* name :
       {"IMG01", "img02.GIF", "photo.gif", "a.b.c", "photo.gif.bak"}) {
    WriteFile(name, "");
  }
  const struct {
    const char* Mask;
    std::set<std::string> Names;
  } cases[] = {
      {"*.GIF", {"img02.GIF", "photo.gif"}},
      {"IMG*.*", {"IMG01", "img02.GIF"}},
      {"?????", {"IMG01", "a.b.c"}},
      {"PHOTO.GIF", {"photo.gif"}},
      {"*.*", {"IMG01", "img02.GIF", "photo.gif", "a.b.c", "photo.gif.bak"}},
      {"", {}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(NamesOf(Search(Services, c.Mask, AttrArchive)), c.Names)
        << c.Mask;
  }
}

TEST_F(PosixServicesTest, StampIsTheLocalModificationTime) {
  const struct {
    time_t When;
    const char* Zone;
    uint32_t Stamp;
  } cases[] = {
      {803205010, "UTC0", 0x1ECF43C5},   // 1995-06-15 08:30:10
      {803205010, "EET-2", 0x1ECF53C5},  // the same at 10:30:10
      {951827697, "UTC0", 0x285D645C},   // 2000-02-29 12:34:57
      {315532800, "UTC0", 0x00210000},   // 1980-01-01 00:00:00
      {315532799, "UTC0", 0x00210000},   // a second before
      {-86400, "UTC0", 0x00210000},
      {4354819199, "UTC0", 0xFF9FBF7D},  // 2107-12-31 23:59:59
      {4354819200, "UTC0", 0xFF9FBF7D},  // 2108-01-01 00:00:00
  };
  for (const auto& c : cases) {
    SetZone(c.Zone);
    std::string name = "t" + std::to_string(c.When);
    WriteFile(name, "");
    SetModified(name.c_str(), c.When);
    struct stat st {};
    ASSERT_EQ(stat(name.c_str(), &st), 0);
    ASSERT_EQ(st.st_mtime, c.When) << "the file system cannot hold this time";
    EXPECT_EQ(Search(Services, name, AttrArchive)[name].Stamp, c.Stamp)
        << c.When << " in " << c.Zone;
  }
}

TEST_F(PosixServicesTest, SizeBeyondFourGigabytes) {
  const uint64_t size = uint64_t{5} << 30;
  int fd = open("big.gif", O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(ftruncate(fd, static_cast<off_t>(size)), 0);
  close(fd);

  EXPECT_EQ(Search(Services, "big.gif", AttrArchive)["big.gif"].Size, size);
  int handle = -1;
  uint64_t opened = 0;
  ASSERT_EQ(Services.OpenFile("big.gif", handle, opened), 0);
  EXPECT_EQ(opened, size);
  Services.CloseFile(handle);
}

// A FIFO opened without O_NONBLOCK would wait here for a writer.
TEST_F(PosixServicesTest, OpenRefusesWhatIsNoRegularFile) {
  ASSERT_EQ(mkfifo("fifo.gif", 0644), 0);
  MakeDirectory("dir.gif");
  const struct {
    const char* Name;
    int Code;
  } cases[] = {
      {"fifo.gif", ENXIO},
      {"dir.gif", EISDIR},
      {"none.gif", ENOENT},
  };
  int freeBefore = LowestFreeDescriptor();
  for (const auto& c : cases) {
    int handle = -1;
    uint64_t size = 0;
    EXPECT_EQ(Services.OpenFile(c.Name, handle, size), c.Code) << c.Name;
    EXPECT_EQ(handle, -1) << c.Name;
  }
  EXPECT_EQ(LowestFreeDescriptor(), freeBefore);
}

TEST_F(PosixServicesTest, ReadDeliversTheFileInFull) {
  std::string content;
  for (size_t i = 0; i < 100000; ++i) {
    content.push_back(static_cast<char>(i * 7 % 251));
  }
  WriteFile("data.gif", content);
  int handle = -1;
  uint64_t size = 0;
  ASSERT_EQ(Services.OpenFile("data.gif", handle, size), 0);
  EXPECT_EQ(size, content.size());
  std::vector<uint8_t> buffer(32768);
  std::string delivered;
  for (int request = 0; request < 5; ++request) {
    size_t got = 0;
    ASSERT_EQ(Services.ReadFile(handle, buffer.data(), buffer.size(), got), 0);
    ASSERT_EQ(got, std::min(buffer.size(), content.size() - delivered.size()))
        << "request " << request;
    delivered.append(buffer.begin(), buffer.begin() + got);
  }
  EXPECT_EQ(delivered, content);
  Services.CloseFile(handle);
}

// A pipe delivers what has been written so far: the read asks again until
// the request is full or the writer is gone.
TEST_F(PosixServicesTest, ReadAsksAgainAfterAShortCount) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  std::thread writer([&] {
    for (char c : {'a', 'b', 'c'}) {
      std::string piece(1000, c);
      if (write(fds[1], piece.data(), piece.size()) != 1000) break;
    }
    close(fds[1]);
  });
  std::vector<uint8_t> buffer(4000);
  size_t got = 0;
  int code = Services.ReadFile(fds[0], buffer.data(), buffer.size(), got);
  writer.join();
  close(fds[0]);
  EXPECT_EQ(code, 0);
  EXPECT_EQ(std::string(buffer.begin(), buffer.begin() + got),
            std::string(1000, 'a') + std::string(1000, 'b') +
                std::string(1000, 'c'));
}

TEST_F(PosixServicesTest, WriteReportGoesToStandardOutput) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  const std::string text = "report line\n";
  size_t written = 0;
  int code;
  {
    StdoutTo out(fds[1]);
    code = Services.WriteReport(text.data(), text.size(), written, ReportWait::UntilBreak);
  }
  close(fds[1]);
  char received[64];
  ssize_t got = read(fds[0], received, sizeof received);
  close(fds[0]);
  EXPECT_EQ(code, 0);
  EXPECT_EQ(written, text.size());
  ASSERT_GE(got, 0);
  EXPECT_EQ(std::string(received, static_cast<size_t>(got)), text);
}

TEST_F(PosixServicesTest, BreakHandlerSetsTheFlagAndQuietensClosedPipes) {
  SavedSignals saved;
  int savedStdin = dup(STDIN_FILENO);
  close(STDIN_FILENO);
  Services.PrepareProcess();
  struct stat in {}, null {};
  int inCode = fstat(STDIN_FILENO, &in);
  if (savedStdin >= 0) {
    dup2(savedStdin, STDIN_FILENO);
    close(savedStdin);
  }
  EXPECT_EQ(inCode, 0) << "a closed standard input is opened";
  ASSERT_EQ(stat("/dev/null", &null), 0);
  EXPECT_EQ(in.st_rdev, null.st_rdev);

  for (int signal : {SIGINT, SIGTERM}) {
    struct sigaction now {};
    sigaction(signal, nullptr, &now);
    EXPECT_EQ(now.sa_flags & SA_RESTART, 0) << signal;
    BreakState = BreakNone;
    raise(signal);
    EXPECT_EQ(BreakState, BreakRequested) << signal;
  }
  BreakState = BreakNone;

  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  close(fds[0]);
  size_t written = 1;
  int code;
  {
    StdoutTo out(fds[1]);
    code = Services.WriteReport("lost\n", 5, written, ReportWait::UntilBreak);
  }
  close(fds[1]);
  EXPECT_EQ(code, EPIPE);
  EXPECT_EQ(written, 0u);
}

// A break that arrives ignored was meant for others and stays ignored; the
// file size limit is met by a failing write, never by the signal.
TEST_F(PosixServicesTest, BreakHandlerKeepsIgnoredBreaksIgnored) {
  const struct {
    int Signal;
    bool ArrivesIgnored;
  } cases[] = {
      {SIGINT, true}, {SIGINT, false}, {SIGTERM, true}, {SIGTERM, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(strsignal(c.Signal));
    SCOPED_TRACE(c.ArrivesIgnored ? "arrives ignored" : "arrives at default");
    SavedSignals saved;
    signal(SIGXFSZ, SIG_DFL);
    if (c.ArrivesIgnored) signal(c.Signal, SIG_IGN);
    Services.PrepareProcess();
    if (c.ArrivesIgnored) {
      EXPECT_EQ(HandlerOf(c.Signal), SIG_IGN);
    } else {
      EXPECT_NE(HandlerOf(c.Signal), SIG_IGN);
      EXPECT_NE(HandlerOf(c.Signal), SIG_DFL);
    }
    EXPECT_EQ(HandlerOf(SIGXFSZ), SIG_IGN);
  }
}

// A break while part of the text went through: the write returns that part
// rather than asking for the rest, though the reader would take it later.
TEST_F(PosixServicesTest, BreakEndsAWriteThatPartlyWentThrough) {
  SavedSignals saved;
  Services.PrepareProcess();
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  int capacity = fcntl(fds[1], F_GETPIPE_SZ);
  ASSERT_GT(capacity, 0);
  const std::string text(2 * static_cast<size_t>(capacity), 'x');

  pthread_t writing = pthread_self();
  std::atomic<bool> done{false};
  std::thread reader([&] {
    // The pipe full: the write has put in what fits and waits for room.
    int held = 0;
    while (ioctl(fds[0], FIONREAD, &held) == 0 && held < capacity) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    pthread_kill(writing, SIGINT);
    while (BreakState == BreakNone) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // The handler has run, so the write has returned; room now would let
    // a write that asks again go through in full.
    fcntl(fds[0], F_SETFL, O_NONBLOCK);
    char buffer[4096];
    while (!done) {
      if (read(fds[0], buffer, sizeof buffer) <= 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
    }
  });
  size_t written = 0;
  int code;
  {
    StdoutTo out(fds[1]);
    code = Services.WriteReport(text.data(), text.size(), written, ReportWait::UntilBreak);
  }
  done = true;
  reader.join();
  close(fds[0]);
  close(fds[1]);
  EXPECT_EQ(code, EINTR);
  EXPECT_EQ(written, static_cast<size_t>(capacity));
}

// A reader that takes nothing must not hold a break back: the interrupted
// write gives up instead of waiting on.
TEST_F(PosixServicesTest, BreakEndsAWriteThatCannotDrain) {
  SavedSignals saved;
  Services.PrepareProcess();
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  ASSERT_EQ(fcntl(fds[1], F_SETFL, O_NONBLOCK), 0);
  const std::string page(4096, 'x');
  while (write(fds[1], page.data(), page.size()) > 0) {
  }
  while (write(fds[1], "x", 1) > 0) {
  }
  ASSERT_EQ(fcntl(fds[1], F_SETFL, 0), 0);

  pthread_t writing = pthread_self();
  std::atomic<bool> done{false};
  std::thread breaker([&] {
    while (!done) {
      pthread_kill(writing, SIGINT);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  });
  size_t written = 1;
  int code;
  {
    StdoutTo out(fds[1]);
    code = Services.WriteReport("more\n", 5, written, ReportWait::UntilBreak);
  }
  done = true;
  breaker.join();
  close(fds[0]);
  close(fds[1]);
  EXPECT_EQ(code, EINTR);
  EXPECT_EQ(written, 0u);
}

// After a break the rest of the report waits on the output only while the
// output takes it: a reader that takes nothing loses the rest, one that
// goes on taking gets all of it, however long that takes in all.
TEST_F(PosixServicesTest, AfterABreakAStalledOutputIsGivenUp) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  ASSERT_EQ(fcntl(fds[1], F_SETFL, O_NONBLOCK), 0);
  while (write(fds[1], "x", 1) > 0) {
  }
  ASSERT_EQ(fcntl(fds[1], F_SETFL, 0), 0);
  size_t written = 1;
  int code;
  {
    StdoutTo out(fds[1]);
    code = Services.WriteReport("more\n", 5, written,
                                ReportWait::BrieflyAfterBreak);
  }
  close(fds[0]);
  close(fds[1]);
  EXPECT_EQ(code, ETIMEDOUT);
  EXPECT_EQ(written, 0u);
}

TEST_F(PosixServicesTest, AfterABreakADrainingReaderGetsTheWholeRest) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  ASSERT_GT(fcntl(fds[1], F_SETPIPE_SZ, 4096), 0);
  std::string text;
  for (char c = 'a'; c < 'i'; ++c) text += std::string(4096, c);
  std::string received;
  std::thread reader([&] {
    // A page now and then, each within the second the write waits.
    char page[4096];
    ssize_t got;
    do {
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
      got = read(fds[0], page, sizeof page);
      if (got > 0) received.append(page, static_cast<size_t>(got));
    } while (got > 0 || (got < 0 && errno == EINTR));
  });
  size_t written = 0;
  int code;
  {
    StdoutTo out(fds[1]);
    code = Services.WriteReport(text.data(), text.size(), written,
                                ReportWait::BrieflyAfterBreak);
  }
  close(fds[1]);
  reader.join();
  close(fds[0]);
  EXPECT_EQ(code, 0);
  EXPECT_EQ(written, text.size());
  EXPECT_TRUE(received == text) << received.size() << " bytes received";
}

TEST_F(PosixServicesTest, CurrentDirectoryIsThePhysicalPath) {
  MakeDirectory("real");
  ASSERT_EQ(symlink("real", "via"), 0);
  std::string path;
  ASSERT_EQ(Services.ChangeDirectory("via"), 0);
  EXPECT_EQ(Services.CurrentDirectory(path), 0);
  EXPECT_EQ(path, Physical + "/real");
  DirId id;
  EXPECT_EQ(Services.CurrentDirectoryId(id), 0);
  EXPECT_TRUE(id == IdOf(Physical + "/real"));

  ASSERT_EQ(Services.ChangeDirectory("/"), 0);
  EXPECT_EQ(Services.CurrentDirectory(path), 0);
  EXPECT_EQ(path, "/");
  EXPECT_EQ(Services.ChangeDirectory(Physical + "/none"), ENOENT);
}

// Makes and enters directories below the current one, `physical`, until
// the path is longer than the system's limit; returns that path.
std::string DescendPastPathMax(std::string physical) {
  const std::string name(200, 'd');
  while (physical.size() <= PATH_MAX) {
    if (mkdir(name.c_str(), 0755) != 0 || chdir(name.c_str()) != 0) {
      ADD_FAILURE() << "cannot go below " << physical << ": "
                    << std::strerror(errno);
      break;
    }
    physical += "/" + name;
  }
  return physical;
}

// Past the system's limit the query may refuse; it must not lie.
TEST_F(PosixServicesTest, CurrentDirectoryLongerThanPathMax) {
  std::string expected = DescendPastPathMax(Physical);
  std::string path;
  int code = Services.CurrentDirectory(path);
  if (code != ENAMETOOLONG) {
    EXPECT_EQ(code, 0);
    EXPECT_EQ(path, expected);
  }
}

// The slower query goes on where the kernel's ends, and tells the same.
TEST_F(PosixServicesTest, PhysicalPathLongerThanPathMax) {
  std::string expected = DescendPastPathMax(Physical);
  std::string path;
  EXPECT_EQ(Services.PhysicalPath(path), 0);
  EXPECT_EQ(path, expected);
}

// What may stand under a listed directory's name by the time it is entered
// (ChangeIntoListed) or held open ahead (OpenListedDirectory), made in the
// directory that holds "listed" and "other", and what each call answers.
// A directory that may be entered but not read is held open only by a user
// whom reading is not refused, as root.
constexpr int AsTheUserMayRead = -1;
struct ListedChange {
  const char* What;
  std::function<void()> Change;
  int Entered;
  int Opened;
};
const ListedChange ListedChanges[] = {
    {"unchanged", [] {}, 0, 0},
    {"entered even when it may not be read",
     [] { ASSERT_EQ(chmod("listed", 0111), 0); }, 0, AsTheUserMayRead},
    {"swapped for a link to another directory",
     [] {
       ASSERT_EQ(rename("listed", "kept"), 0);
       ASSERT_EQ(symlink("other", "listed"), 0);
     },
     ESTALE, ESTALE},
    {"swapped for a link to itself",
     [] {
       ASSERT_EQ(rename("listed", "kept"), 0);
       ASSERT_EQ(symlink("kept", "listed"), 0);
     },
     ESTALE, ESTALE},
    {"another directory renamed into its place",
     [] { ASSERT_EQ(rename("other", "listed"), 0); }, ESTALE, ESTALE},
    {"a file in its place",
     [] {
       ASSERT_EQ(rename("listed", "kept"), 0);
       WriteFile("listed", "");
     },
     ESTALE, ESTALE},
    {"gone", [] { ASSERT_EQ(rename("listed", "kept"), 0); }, ENOENT, ENOENT},
};

// Only the directory that was listed is entered; anything put under its
// name afterwards leaves the process where it stands. Each case has a
// fresh pair of directories.
TEST_F(PosixServicesTest, ChangeIntoListedEntersOnlyTheListedDirectory) {
  int freeBefore = LowestFreeDescriptor();
  int number = 0;
  for (const ListedChange& c : ListedChanges) {
    SCOPED_TRACE(c.What);
    const std::string here = Physical + "/case" + std::to_string(++number);
    MakeDirectory(here);
    MakeDirectory(here + "/listed");
    MakeDirectory(here + "/other");
    ASSERT_EQ(chdir(here.c_str()), 0);
    const DirId listed = IdOf("listed");
    c.Change();
    EXPECT_EQ(Services.ChangeIntoListed("listed", listed), c.Entered);
    std::string path;
    ASSERT_EQ(Services.CurrentDirectory(path), 0);
    EXPECT_EQ(path, c.Entered == 0 ? here + "/listed" : here);
  }
  EXPECT_EQ(LowestFreeDescriptor(), freeBefore);
}

// The directory entered is listed through the descriptor it was entered
// by, once: a later listing, or one after any other change of directory,
// lists the directory the process stands in then, and nothing stays open.
TEST_F(PosixServicesTest, ListingOfTheEnteredDirectoryIsOfWhereTheRunStands) {
  MakeDirectory("first");
  MakeDirectory("second");
  WriteFile("first/a.gif", "");
  WriteFile("second/b.gif", "");
  WriteFile("top.gif", "");
  const int freeBefore = LowestFreeDescriptor();
  ASSERT_EQ(Services.ChangeIntoListed("first", IdOf("first")), 0);
  EXPECT_EQ(NamesOf(Search(Services, "*.gif", AttrArchive)),
            std::set<std::string>{"a.gif"});
  EXPECT_EQ(NamesOf(Search(Services, "*.gif", AttrArchive)),
            std::set<std::string>{"a.gif"});
  EXPECT_EQ(LowestFreeDescriptor(), freeBefore);

  ASSERT_EQ(Services.ChangeDirectory(".."), 0);
  ASSERT_EQ(Services.ChangeIntoListed("second", IdOf("second")), 0);
  ASSERT_EQ(Services.ChangeDirectory(".."), 0);
  EXPECT_EQ(NamesOf(Search(Services, "*.gif", AttrArchive)),
            std::set<std::string>{"top.gif"});
  ASSERT_EQ(Services.ChangeIntoListed("second", IdOf("second")), 0);
  ASSERT_EQ(Services.ChangeToStartDir(), 0);
  EXPECT_EQ(LowestFreeDescriptor(), freeBefore);

  // Removed once entered, it lists as empty, as readdir takes it.
  ASSERT_EQ(Services.ChangeDirectory(Physical), 0);
  ASSERT_EQ(Services.ChangeIntoListed("first", IdOf("first")), 0);
  ASSERT_EQ(unlink("a.gif"), 0);
  ASSERT_EQ(rmdir((Physical + "/first").c_str()), 0);
  EXPECT_EQ(NamesOf(Search(Services, "*", AnyEntry)), std::set<std::string>{});
  EXPECT_EQ(LowestFreeDescriptor(), freeBefore);
}

// A directory held open ahead of the walk: opened only where it is the
// directory listed and no link, as ChangeIntoListed enters; listed through
// its handle, which stays open; its files opened through it from another
// thread wherever the process stands; entered through it only while its
// name still leads to it; and nothing stays open once it is closed.
TEST_F(PosixServicesTest, DirectoryHeldAheadIsListedOpenedAndEnteredThroughItsHandle) {
  const int freeBefore = LowestFreeDescriptor();
  int number = 0;
  for (const ListedChange& c : ListedChanges) {
    SCOPED_TRACE(c.What);
    const std::string here = Physical + "/held" + std::to_string(++number);
    MakeDirectory(here);
    MakeDirectory(here + "/listed");
    MakeDirectory(here + "/other");
    ASSERT_EQ(chdir(here.c_str()), 0);
    const DirId listed = IdOf("listed");
    c.Change();
    int opened = c.Opened;
    if (opened == AsTheUserMayRead) opened = geteuid() == 0 ? 0 : EACCES;
    int handle = -1;
    EXPECT_EQ(Services.OpenListedDirectory(InCurrentDirectory, "listed", listed, handle),
              opened);
    if (opened == 0) Services.CloseDirectory(handle);
  }
  EXPECT_EQ(LowestFreeDescriptor(), freeBefore);

  ASSERT_EQ(chdir(Physical.c_str()), 0);
  MakeDirectory("top");
  MakeDirectory("top/ahead");
  WriteFile("top/ahead/a.gif", "GIF89a");
  MakeDirectory("top/ahead/below");
  WriteFile("top/ahead/below/b.gif", "GIF89a1");
  MakeDirectory("top/beside");
  ASSERT_EQ(chdir((Physical + "/top/beside").c_str()), 0);
  int handle = -1;
  ASSERT_EQ(Services.OpenListedDirectory(InCurrentDirectory, "../ahead",
                                         IdOf("../ahead"), handle),
            0);
  int below = -1;
  ASSERT_EQ(Services.OpenListedDirectory(handle, "below", IdOf("../ahead/below"), below), 0);
  // Two held directories listed at once, each on a thread of its own.
  std::set<std::string> files, subdirectories, filesBelow;
  int codeBelow = -1;
  std::thread lister([&] {
    codeBelow = Services.SearchOpenDirectory(
        below, FileMasks("*.gif"), AttrArchive,
        [&](DirEntry& entry) { filesBelow.insert(entry.Name); });
  });
  const EntrySink walk = [&](DirEntry& entry) { subdirectories.insert(entry.Name); };
  EXPECT_EQ(Services.SearchOpenDirectory(
                handle, FileMasks("*.gif"), AttrArchive,
                [&](DirEntry& entry) { files.insert(entry.Name); }, &walk),
            0);
  lister.join();
  EXPECT_EQ(files, std::set<std::string>{"a.gif"});
  EXPECT_EQ(subdirectories, std::set<std::string>{"below"});
  EXPECT_EQ(codeBelow, 0);
  EXPECT_EQ(filesBelow, std::set<std::string>{"b.gif"});
  Services.CloseDirectory(below);
  // From another thread, the process standing elsewhere.
  ASSERT_EQ(chdir(Physical.c_str()), 0);
  int code = -1;
  uint64_t size = 0;
  std::thread reader([&] {
    int file = -1;
    code = Services.OpenFileIn(handle, "a.gif", file, size);
    if (code == 0) Services.CloseFile(file);
  });
  reader.join();
  EXPECT_EQ(code, 0);
  EXPECT_EQ(size, 6u);
  ASSERT_EQ(chdir((Physical + "/top").c_str()), 0);
  EXPECT_EQ(Services.ChangeIntoHeld("beside", handle, IdOf("ahead")), ESTALE);
  EXPECT_EQ(Services.ChangeIntoHeld("ahead", handle, IdOf("ahead")), 0);
  std::string path;
  ASSERT_EQ(Services.CurrentDirectory(path), 0);
  EXPECT_EQ(path, Physical + "/top/ahead");
  ASSERT_EQ(Services.ChangeDirectory(".."), 0);
  ASSERT_EQ(rename("ahead", "moved"), 0);
  ASSERT_EQ(rename("beside", "ahead"), 0);
  EXPECT_EQ(Services.ChangeIntoHeld("ahead", handle, IdOf("moved")), ESTALE);
  Services.CloseDirectory(handle);
  EXPECT_EQ(LowestFreeDescriptor(), freeBefore);
}

TEST_F(PosixServicesTest, StartDirIsReturnedToAfterARename) {
  MakeDirectory("start");
  MakeDirectory("elsewhere");
  ASSERT_EQ(Services.ChangeDirectory("start"), 0);
  std::string path;
  EXPECT_EQ(Services.RecordStartDir(path), 0);
  EXPECT_EQ(path, Physical + "/start");

  ASSERT_EQ(Services.ChangeDirectory("../elsewhere"), 0);
  ASSERT_EQ(rename("../start", "../moved"), 0);
  EXPECT_EQ(Services.ChangeToStartDir(), 0);
  EXPECT_EQ(Services.CurrentDirectory(path), 0);
  EXPECT_EQ(path, Physical + "/moved");
}

// Without a path the descriptor still leads back: the process stands in
// the removed directory again, whose path nobody can tell.
TEST_F(PosixServicesTest, StartDirWithoutAPathIsReturnedTo) {
  MakeDirectory("gone");
  ASSERT_EQ(Services.ChangeDirectory("gone"), 0);
  ASSERT_EQ(rmdir((Physical + "/gone").c_str()), 0);
  std::string path = "stale";
  EXPECT_EQ(Services.RecordStartDir(path), ENOENT);
  EXPECT_EQ(path, "");

  ASSERT_EQ(Services.ChangeDirectory(Physical), 0);
  EXPECT_EQ(Services.ChangeToStartDir(), 0);
  EXPECT_EQ(Services.CurrentDirectory(path), ENOENT);
}

TEST_F(PosixServicesTest, NoStartDirRecordedChangesNothing) {
  EXPECT_EQ(Services.ChangeToStartDir(), 0);
  std::string path;
  EXPECT_EQ(Services.CurrentDirectory(path), 0);
  EXPECT_EQ(path, Physical);
}

TEST_F(PosixServicesTest, SinkThatThrowsLeavesNoDescriptorOpen) {
  WriteFile("a.gif", "");
  int freeBefore = LowestFreeDescriptor();
  EXPECT_THROW(static_cast<void>(Services.SearchDirectory(
                   "*", AnyEntry,
                   [](const DirEntry&) { throw std::runtime_error("stop"); })),
               std::runtime_error);
  EXPECT_EQ(LowestFreeDescriptor(), freeBefore);
}

// Plans `names` from `first` on, in their order, asking for `bytes` of
// each, as far as the read-ahead wants to know ahead; the next to plan.
size_t PlanFrom(ReadAhead& ahead, const std::vector<std::string>& names,
                size_t first, uint64_t bytes, size_t count) {
  size_t end = std::min(names.size(), first + count);
  for (size_t i = first; i < end; ++i) ahead.FileAhead(names[i], bytes);
  return end;
}

std::vector<std::string> WriteNumberedFiles(size_t count) {
  std::vector<std::string> names;
  for (size_t i = 0; i < count; ++i) {
    names.push_back("f" + std::to_string(1000 + i) + ".gif");
    WriteFile(names.back(), "content of " + names.back());
  }
  return names;
}

std::string ReadAll(PosixServices& services, int handle) {
  std::vector<uint8_t> buffer(4096);
  size_t got = 0;
  EXPECT_EQ(services.ReadFile(handle, buffer.data(), buffer.size(), got), 0);
  return std::string(buffer.begin(), buffer.begin() + got);
}

// The file at its turn, opened, read whole and closed.
std::string ReadAtItsTurn(PosixServices& services, const std::string& name) {
  int handle = -1;
  uint64_t size = 0;
  int code = services.OpenFile(name, handle, size);
  EXPECT_EQ(code, 0);
  if (code != 0) return "";
  std::string content = ReadAll(services, handle);
  services.CloseFile(handle);
  return content;
}

// What changes after a file was opened ahead does not show; what changes
// before shows at its turn, exactly as without the plan: the first files
// are opened ahead at once, the last ones lie beyond the window.
TEST_F(PosixServicesTest, PlannedFileShowsAtItsTurnWhatItsDescriptorShows) {
  const std::vector<std::string> names = WriteNumberedFiles(ReadAheadFiles + 4);
  const size_t last = names.size() - 1;
  int freeBefore = LowestFreeDescriptor();
  size_t planned =
      PlanFrom(Ahead, names, 0, 1024, Ahead.FilesAhead(FileOrder::Listed));
  EXPECT_EQ(planned, ReadAheadFiles);

  ASSERT_EQ(unlink(names[0].c_str()), 0);
  WriteFile("new", "other bytes");
  ASSERT_EQ(rename("new", names[1].c_str()), 0);
  ASSERT_EQ(unlink(names[last - 1].c_str()), 0);
  ASSERT_EQ(mkfifo(names[last - 1].c_str(), 0644), 0);
  ASSERT_EQ(unlink(names[last].c_str()), 0);

  for (size_t i = 0; i < names.size(); ++i) {
    SCOPED_TRACE(names[i]);
    int handle = -1;
    uint64_t size = 0;
    int code = Services.OpenFile(names[i], handle, size);
    if (i == last - 1) {
      EXPECT_EQ(code, ENXIO) << "a FIFO is turned away, and never waited on";
    } else if (i == last) {
      EXPECT_EQ(code, ENOENT);
    } else {
      ASSERT_EQ(code, 0);
      EXPECT_EQ(ReadAll(Services, handle), "content of " + names[i]);
      EXPECT_EQ(size, ("content of " + names[i]).size());
      Services.CloseFile(handle);
    }
    planned = PlanFrom(Ahead, names, planned, 1024, 1);
  }
  EXPECT_EQ(LowestFreeDescriptor(), freeBefore);
}

// The file a listing opens to ask whether it is in memory is opened once:
// its plan's open takes that descriptor, and shows what it showed at the
// listing. Whether the plan takes it or not, no descriptor outlives the
// plan's end, nor a second listing's.
TEST_F(PosixServicesTest, TheListingsProbedFileIsOpenedOnce) {
  const std::vector<std::string> names = WriteNumberedFiles(5);
  const int before = OpenDescriptors();
  Ahead.ExpectReads(1024);
  std::vector<std::string> delivered;
  ASSERT_EQ(Services.SearchDirectory("*.gif", OrdinaryFiles,
                                     [&](const DirEntry& e) {
                                       delivered.push_back(e.Name);
                                     }),
            0);
  ASSERT_EQ(delivered.size(), names.size());
  const std::string probed = delivered[0];
  EXPECT_EQ(OpenDescriptors(), before + 1);
  WriteFile("new", "other bytes");
  ASSERT_EQ(rename("new", probed.c_str()), 0);

  PlanFrom(Ahead, names, 0, 1024, Ahead.FilesAhead(FileOrder::Listed));
  EXPECT_EQ(OpenDescriptors(), before + static_cast<int>(names.size()));
  for (const std::string& name : names) {
    EXPECT_EQ(ReadAtItsTurn(Services, name), "content of " + name);
  }
  Ahead.EndFiles();
  EXPECT_EQ(OpenDescriptors(), before);

  for (int listing = 0; listing < 2; ++listing) {
    ASSERT_EQ(Search(Services, "*.gif", OrdinaryFiles).size(), names.size());
    EXPECT_EQ(OpenDescriptors(), before + 1);
  }
  Ahead.EndFiles();
  EXPECT_EQ(OpenDescriptors(), before);

  // Nor does it outlive the directory: a file of the same name elsewhere
  // is opened as itself.
  ASSERT_EQ(Search(Services, "*.gif", OrdinaryFiles).size(), names.size());
  MakeDirectory("sub");
  WriteFile("sub/" + probed, "the other " + probed);
  ASSERT_EQ(Services.ChangeDirectory("sub"), 0);
  EXPECT_EQ(OpenDescriptors(), before);
  const std::vector<std::string> other = {probed};
  PlanFrom(Ahead, other, 0, 1024, 1);
  EXPECT_EQ(ReadAtItsTurn(Services, probed), "the other " + probed);
  Ahead.EndFiles();
  EXPECT_EQ(OpenDescriptors(), before);
}

// The window holds its files open until the plan ends, is replaced, is
// left, or the read-ahead goes.
TEST_F(PosixServicesTest, FilesOpenedAheadAreLetGo) {
  const std::vector<std::string> names = WriteNumberedFiles(5);
  const int before = OpenDescriptors();
  const int held = static_cast<int>(names.size());

  PlanFrom(Ahead, names, 0, 1024, names.size());
  EXPECT_EQ(OpenDescriptors(), before + held);
  Ahead.EndFiles();
  EXPECT_EQ(OpenDescriptors(), before);

  PlanFrom(Ahead, names, 0, 1024, 2);
  EXPECT_EQ(OpenDescriptors(), before + 2);

  // Another file than the plan's next: the window goes, that file opens.
  int handle = -1;
  uint64_t size = 0;
  ASSERT_EQ(Services.OpenFile(names[4], handle, size), 0);
  EXPECT_EQ(ReadAll(Services, handle), "content of " + names[4]);
  Services.CloseFile(handle);
  EXPECT_EQ(OpenDescriptors(), before);

  {
    ReadAhead other;
    PlanFrom(other, names, 0, 1024, names.size());
    EXPECT_EQ(OpenDescriptors(), before + held);
  }
  EXPECT_EQ(OpenDescriptors(), before);
}

}  // namespace
