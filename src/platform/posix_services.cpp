#include "platform/posix_services.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <utility>

#include "platform/break_flag.h"
#include "platform/directory_rules.h"
#include "platform/listed_file.h"
#include "platform/local_time.h"
#include "platform/status_queries.h"
#include "platform/worker_threads.h"

namespace {

void OnBreakSignal(int) {
  int saved = errno;
  NoteBreak();
  errno = saved;
}

// A directory opened only for listing has nothing to lose at its close.
struct CloseDir {
  void operator()(DIR* dir) const { static_cast<void>(closedir(dir)); }
};
using DirHandle = std::unique_ptr<DIR, CloseDir>;

// A link counts as what it leads to, except that a link to a directory is
// a system entry, so that the recursion never follows one; a dangling link
// keeps its own status, which is neither file nor directory. A name whose
// status cannot be had (removed since it was read) is a system entry too.
DirEntry EntryOf(const char* name, const NameStatus& status, LocalHour& hour) {
  DirEntry entry;
  entry.Name = name;
  if (name[0] == '.') entry.Attr |= AttrHidden;
  if (!status.Found) {
    entry.Attr |= AttrSystem;
    return entry;
  }
  const mode_t mode = static_cast<mode_t>(status.Mode);
  if (S_ISDIR(mode) && !status.ViaLink) {
    entry.Attr |= AttrDirectory;
  } else if (S_ISREG(mode)) {
    if ((mode & S_IWUSR) == 0) entry.Attr |= AttrReadOnly;
    entry.Size = status.Size;
  } else {
    entry.Attr |= AttrSystem;
    entry.LinkToDirectory = status.ViaLink && S_ISDIR(mode);
  }
  entry.Stamp = LocalStamp(status.MTime, hour);
  entry.MTime = status.MTime;
  entry.Id = status.Id;
  return entry;
}

}  // namespace

// The start directory is open for fchdir only: nothing to lose at its
// close.
PosixServices::~PosixServices() {
  if (StartDirFd >= 0) static_cast<void>(close(StartDirFd));
}

void PosixServices::PrepareProcess() {
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
    if (fcntl(fd, F_GETFD) >= 0 || errno != EBADF) continue;
    // The descriptors below fd are open by now, so open takes fd itself.
    // Should /dev/null be missing there is nothing better to put there:
    // whatever the run opens later in that place is opened for reading
    // only, so a write to it fails as the output's failure.
    static_cast<void>(open("/dev/null", O_RDWR));
  }

  // sigemptyset and sigaction fail only for an invalid signal number or
  // address, and every one here is valid.
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  static_cast<void>(sigemptyset(&ignore.sa_mask));
  static_cast<void>(sigaction(SIGPIPE, &ignore, nullptr));
  // Past the file size limit the write then fails with EFBIG, and the run
  // ends as for any output failure, with its note.
  static_cast<void>(sigaction(SIGXFSZ, &ignore, nullptr));

  // No SA_RESTART: a read or write blocked on a slow device returns EINTR,
  // so a break is seen even when the output does not drain.
  struct sigaction onBreak {};
  onBreak.sa_handler = OnBreakSignal;
  static_cast<void>(sigemptyset(&onBreak.sa_mask));
  onBreak.sa_flags = 0;
  for (int signal : {SIGINT, SIGTERM}) {
    // A signal that arrives ignored is meant for others: a run started in
    // the background of a shell script must not stop on the Ctrl-C typed
    // for the job in the foreground.
    struct sigaction inherited {};
    static_cast<void>(sigaction(signal, nullptr, &inherited));
    if (inherited.sa_handler != SIG_IGN) {
      static_cast<void>(sigaction(signal, &onBreak, nullptr));
    }
  }
}

namespace {

using Clock = std::chrono::steady_clock;

// After a break the output gets the rest of the report for as long as it
// takes some of it within this time.
constexpr std::chrono::milliseconds StallLimit{1000};

// 0 once standard output takes more (or has failed, which the write then
// tells), ETIMEDOUT when the deadline passes first.
int AwaitRoom(Clock::time_point deadline) {
  for (;;) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - Clock::now());
    if (left.count() <= 0) return ETIMEDOUT;
    pollfd out = {STDOUT_FILENO, POLLOUT, 0};
    int n = poll(&out, 1, static_cast<int>(left.count()));
    if (n > 0) return 0;
    if (n < 0 && errno != EINTR) return errno;
  }
}

// Each write waits for room first and asks for at most PIPE_BUF bytes,
// which a pipe with room takes whole without blocking: so the write never
// waits on a reader that has stopped, and the deadline moves on with every
// byte taken.
int WriteWhileTaken(const char* data, size_t size, size_t& written) {
  written = 0;
  Clock::time_point deadline = Clock::now() + StallLimit;
  while (written < size) {
    int code = AwaitRoom(deadline);
    if (code != 0) return code;
    size_t step = std::min<size_t>(size - written, PIPE_BUF);
    ssize_t n = write(STDOUT_FILENO, data + written, step);
    if (n > 0) {
      written += static_cast<size_t>(n);
      deadline = Clock::now() + StallLimit;
      continue;
    }
    if (n == 0) return EIO;
    if (errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK) return errno;
  }
  return 0;
}

}  // namespace

int PosixServices::WriteReport(const char* data, size_t size, size_t& written,
                               ReportWait wait) {
  if (wait == ReportWait::BrieflyAfterBreak) {
    return WriteWhileTaken(data, size, written);
  }
  const bool stopOnBreak = wait == ReportWait::UntilBreak;
  written = 0;
  while (written < size) {
    ssize_t n = write(STDOUT_FILENO, data + written, size - written);
    if (n > 0) {
      written += static_cast<size_t>(n);
      // A break while part of the text went through ends the write with
      // that count instead of EINTR; asking for the rest would wait on a
      // reader that may never take it.
      if (stopOnBreak && BreakState != BreakNone && written < size) {
        return EINTR;
      }
      continue;
    }
    // A write that takes nothing would be asked again forever.
    if (n == 0) return EIO;
    if (errno == EAGAIN || errno == EWOULDBLOCK) {
      // Standard output inherited in non-blocking mode: wait until it
      // takes more, as a blocking write would.
      pollfd out = {STDOUT_FILENO, POLLOUT, 0};
      if (poll(&out, 1, -1) >= 0 || errno == EINTR) {
        if (stopOnBreak && BreakState != BreakNone) return EINTR;
        continue;
      }
      return errno;
    }
    if (errno != EINTR) return errno;
    if (stopOnBreak && BreakState != BreakNone) return EINTR;
  }
  return 0;
}

int PosixServices::CloseReport() {
  return close(STDOUT_FILENO) == 0 ? 0 : errno;
}

void PosixServices::WriteConsole(std::string_view text) {
  size_t done = 0;
  while (done < text.size()) {
    ssize_t n = write(STDERR_FILENO, text.data() + done, text.size() - done);
    if (n > 0) {
      done += static_cast<size_t>(n);
    } else if (n == 0 || errno != EINTR) {
      return;
    }
  }
}

namespace {

// The kernel's own answer: glibc answers a path past the kernel's limit by
// reading every directory up to the root, which would make a deep walk
// quadratic. The run has the path it built for that case.
int AskCurrentDirectory(char* buffer, size_t size) {
#if defined(__linux__) && defined(SYS_getcwd)
  if (syscall(SYS_getcwd, buffer, size) < 0) return errno;
  // A directory outside the process's root reads "(unreachable)...".
  return buffer[0] == '/' ? 0 : ENOENT;
#else
  return getcwd(buffer, size) != nullptr ? 0 : errno;
#endif
}

// The C library's answer, which goes on where the kernel's ends.
int AskLibrary(char* buffer, size_t size) {
  if (getcwd(buffer, size) == nullptr) return errno;
  return buffer[0] == '/' ? 0 : ENOENT;
}

// The buffer grows until the path fits.
int AskWithRoom(int (*ask)(char*, size_t), std::string& path) {
  std::string buffer(256, '\0');
  int code;
  while ((code = ask(buffer.data(), buffer.size())) != 0) {
    if (code != ERANGE) return code;
    buffer.resize(buffer.size() * 2);
  }
  buffer.resize(std::strlen(buffer.c_str()));
  path = buffer;
  return 0;
}

// Where a descriptor opened for nothing but lookups exists, a directory
// that may be entered but not read can be checked and entered too.
#if defined(O_PATH)
constexpr int LookupOnly = O_PATH;
#elif defined(O_SEARCH)
constexpr int LookupOnly = O_SEARCH;
#else
constexpr int LookupOnly = O_RDONLY;
#endif

}  // namespace

int PosixServices::CurrentDirectory(std::string& path) {
  return AskWithRoom(AskCurrentDirectory, path);
}

int PosixServices::PhysicalPath(std::string& path) {
  return AskWithRoom(AskLibrary, path);
}

int PosixServices::CurrentDirectoryId(DirId& id) {
  struct stat st;
  if (stat(".", &st) != 0) return errno;
  id = IdOf(st);
  return 0;
}

int PosixServices::ChangeDirectory(const std::string& path) {
  if (chdir(path.c_str()) != 0) return errno;
  Window.DropOffer();
  Helpers.Left();
  return 0;
}

// The check is made on the descriptor that is then entered, so nothing put
// under the name in between is entered unchecked. A link gives ENOTDIR or
// ELOOP at the open, as does a file put in the directory's place.
int PosixServices::ChangeIntoListed(const std::string& name, DirId listed) {
  int fd = open(name.c_str(), LookupOnly | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return (errno == ENOTDIR || errno == ELOOP) ? ESTALE : errno;
  struct stat st;
  int code = 0;
  if (fstat(fd, &st) != 0) {
    code = errno;
  } else if (IdOf(st) != listed) {
    code = ESTALE;
  } else if (fchdir(fd) != 0) {
    code = errno;
  } else {
    Window.DropOffer();
    Helpers.Entered(listed);
  }
  // Opened for lookups only, the descriptor has nothing to lose at its close.
  static_cast<void>(close(fd));
  return code;
}

// The descriptor is what leads back; the path is only for showing, so a
// directory whose path the system cannot tell is still returned to.
int PosixServices::RecordStartDir(std::string& path) {
  path.clear();
  if (StartDirFd >= 0) static_cast<void>(close(StartDirFd));
  StartDirFd = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  int code = StartDirFd < 0 ? errno : 0;
  int pathCode = CurrentDirectory(path);
  return code != 0 ? code : pathCode;
}

int PosixServices::ChangeToStartDir() {
  if (StartDirFd < 0) return 0;
  if (fchdir(StartDirFd) != 0) return errno;
  Window.DropOffer();
  Helpers.Left();
  return 0;
}

namespace {

// Hands each entry of the current directory, in readdir order, to `each`
// with the directory's descriptor, then calls `atEnd` with it; the
// directory is closed on every way out, a throwing sink's included.
template <typename Each, typename AtEnd>
int ForEachEntry(Each each, AtEnd atEnd) {
  DirHandle dir(opendir("."));
  if (!dir) return errno;
  int dirFd = dirfd(dir.get());
  if (dirFd < 0) return errno;
  int code;
  for (;;) {
    errno = 0;
    const dirent* found = readdir(dir.get());
    if (found == nullptr) {
      code = errno;
      break;
    }
    each(dirFd, *found);
  }
  atEnd(dirFd);
  return code;
}

template <typename Each>
int ForEachEntry(Each each) {
  return ForEachEntry(each, [](int) {});
}

unsigned char TypeOf(const dirent& found) {
#ifdef _DIRENT_HAVE_D_TYPE
  return found.d_type;
#else
  static_cast<void>(found);
  return 0;
#endif
}

}  // namespace

// localtime_r need not look at TZ itself; once a run is enough. The hour
// kept for the stamps is started afresh by each search, so that a listing
// converts under the zone in force as it begins.
void PosixServices::ReadZoneOnce() {
  if (!ZoneRead) tzset();
  ZoneRead = true;
}

// The first listed file that has bytes tells whether the disk has to be
// read: a file whose start is not in memory means the rest of the run most
// likely waits for the device too, and the helpers start. A file that will
// not open, or is empty, tells nothing, and the next is asked.
PosixServices::Probed PosixServices::ProbeDisk(const char* name) {
  int fd = -1;
  uint64_t size = 0;
  if (OpenListedFile(name, fd, size) != 0) return Probed::Nothing;
  if (size == 0) {
    CloseListedFile(fd);
    return Probed::Nothing;
  }
  bool inMemory = StartIsInMemory(fd);
  // The plan's open of this file takes the same descriptor.
  Window.Offer(name, fd, size, inMemory);
  ListedWarm = inMemory;
  if (inMemory) return Probed::InMemory;
  StartHelpers();
  return Probed::OnDisk;
}

void PosixServices::StartHelpers() {
  Found = Helpers.Start() ? Disk::Cold : Disk::NoHelpers;
  if (Found == Disk::Cold) Window.LeaveAdviceToHelpers();
}

namespace {

// A batch delivered whole ends alone; one whose delivery a sink's throw
// cuts short ends with every other batch asked, before the directory
// they name is closed.
struct FinishBatch {
  StatusQueries& Queries;
  bool Delivered = false;
  ~FinishBatch() {
    if (Delivered) {
      Queries.Finish();
    } else {
      Queries.FinishAll();
    }
  }
};

}  // namespace

// The names the mask takes are read a batch at a time; while the threads
// ask the status of one batch's names, the run reads the next batch, then
// delivers the first in its order. The helpers get each name as it is
// read, before its batch's queries begin. Where the directory does not
// tell a name's type, the probe waits for a delivered file's status; if it
// starts the helpers, they get at once every name read and not yet
// delivered, as they would have got each as it was read.
//
// Over a cold disk the batches cost more than they give: the threads'
// queries wait on the same inodes as the helpers' opens, all at once, and
// a directory of 10,000 files took longer than asked one after the other
// behind the helpers. So the first regular file the directory names is
// probed before its batch is asked where the probe is still to be made,
// and a disk found cold lists the rest as without threads (`serial`).
template <typename Deliver, typename Serial, typename SerialEnd>
int PosixServices::SearchInBatches(std::string_view mask, bool& hand,
                                   bool& probe, Deliver& deliver,
                                   Serial& serial, SerialEnd& serialEnd) {
  auto handWaiting = [&](size_t i) {
    Queries.EachWaiting(i, [&](const char* name, unsigned char type) {
      // A hidden name is never a listed file.
      if (name[0] != '.') Helpers.Hand(name, type);
    });
  };
  auto deliverOldest = [&] {
    FinishBatch finish{Queries};
    for (size_t i = 0; i < Queries.Count(); ++i) {
      bool handing = hand;
      deliver(Queries.NameAt(i), Queries.Await(i));
      if (hand && !handing) handWaiting(i + 1);
    }
    finish.Delivered = true;
  };
  auto deliverAll = [&] {
    while (Queries.Asked() > 0) deliverOldest();
  };
  bool batched = true;
  return ForEachEntry(
      [&](int dirFd, const dirent& found) {
        if (!MatchesMask(found.d_name, mask)) return;
        if (batched && probe && TypeOf(found) == DT_REG &&
            found.d_name[0] != '.') {
          Probed early = ProbeDisk(found.d_name);
          probe = early == Probed::Nothing;
          if (early == Probed::OnDisk) {
            hand = Found == Disk::Cold && Helpers.TakesListing(mask);
            if (Queries.Filled() > 0) Queries.Ask(dirFd);
            deliverAll();
            batched = false;
          }
        }
        if (!batched) {
          serial(dirFd, found);
          return;
        }
        if (!Queries.Add(found.d_name, TypeOf(found))) {
          Queries.Ask(dirFd);
          if (Queries.Asked() == 2) deliverOldest();
          // No name is longer than a batch holds, but one would still be
          // delivered in its place.
          if (!Queries.Add(found.d_name, TypeOf(found))) {
            deliverAll();
            deliver(found.d_name, StatusOf(dirFd, found.d_name));
            return;
          }
        }
        if (hand && found.d_name[0] != '.') {
          Helpers.Hand(found.d_name, TypeOf(found));
        }
      },
      [&](int dirFd) {
        if (!batched) {
          serialEnd(dirFd);
          return;
        }
        if (Queries.Filled() > 0) Queries.Ask(dirFd);
        deliverAll();
      });
}

// The mask comes first, so that the names it turns away cost no stat.
// When helpers run, each name goes to them as the listing reads it, and its
// status is asked ListingLag names later, by when a helper's open of it
// has most likely fetched it; the entries are delivered in the same order.
// Where threads may ask the statuses and the disk is not known to be cold,
// the listing takes the names in batches instead (SearchInBatches).
int PosixServices::SearchDirectory(std::string_view mask, uint8_t filter,
                                   const EntrySink& sink) {
  ReadZoneOnce();
  StampHour = LocalHour{};
  ListedWarm = false;
  const bool whenCold = BytesPerFile > 0 &&
                        Settings.Use == ReadAheadSettings::Helpers::WhenCold;
  // A directory the helpers read ahead is theirs already; any other is
  // asked, and its names go to them only where it is found on the disk.
  bool ask = Found == Disk::Cold && whenCold && !Helpers.ReadCurrentAhead();
  bool hand = Found == Disk::Cold && !ask && Helpers.TakesListing(mask);
  bool probe = (Found == Disk::Unknown && whenCold) || ask;
  if (Found == Disk::Unknown && BytesPerFile > 0 &&
      Settings.Use == ReadAheadSettings::Helpers::Always) {
    StartHelpers();
    hand = Found == Disk::Cold && Helpers.TakesListing(mask);
  }
  auto deliver = [&](const char* name, const NameStatus& status) {
    DirEntry entry = EntryOf(name, status, StampHour);
    if (!PassesFilter(entry.Attr, filter)) return;
    if (probe && (entry.Attr & (AttrDirectory | AttrSystem)) == 0 &&
        entry.Size > 0) {
      Probed found = ProbeDisk(name);
      probe = found == Probed::Nothing;
      hand = found == Probed::OnDisk && Found == Disk::Cold &&
             Helpers.TakesListing(mask);
    }
    sink(entry);
  };
  size_t first = 0;
  size_t lagging = 0;
  auto takeLagging = [&](int dirFd) {
    const std::string& name = Lagging[first];
    first = (first + 1) % ListingLag;
    --lagging;
    deliver(name.c_str(), StatusOf(dirFd, name.c_str()));
  };
  auto serial = [&](int dirFd, const dirent& found) {
    // A hidden name is never a listed file.
    if (!hand || found.d_name[0] == '.') {
      deliver(found.d_name, StatusOf(dirFd, found.d_name));
      return;
    }
    Helpers.Hand(found.d_name, TypeOf(found));
    if (lagging == ListingLag) takeLagging(dirFd);
    Lagging[(first + lagging) % ListingLag] = found.d_name;
    ++lagging;
  };
  auto serialEnd = [&](int dirFd) {
    while (lagging > 0) takeLagging(dirFd);
  };
  if (Queries.Batched() && (Found != Disk::Cold || probe)) {
    return SearchInBatches(mask, hand, probe, deliver, serial, serialEnd);
  }
  return ForEachEntry(
      [&](int dirFd, const dirent& found) {
        if (!MatchesMask(found.d_name, mask)) return;
        serial(dirFd, found);
      },
      serialEnd);
}

// Beside the run's own thread.
void PosixServices::ListWithThreads(size_t threads) {
  Queries.Allow(threads > 1 ? threads - 1 : 0);
}

int PosixServices::SearchSubdirectories(const EntrySink& sink) {
  ReadZoneOnce();
  StampHour = LocalHour{};
  if (Found == Disk::Cold) Helpers.SubdirectoriesFollow();
  return ForEachEntry([&](int dirFd, const dirent& found) {
    if (found.d_name[0] == '.') return;
#ifdef _DIRENT_HAVE_D_TYPE
    // A link is never entered, so only a directory or an unknown type
    // needs its status.
    if (found.d_type != DT_DIR && found.d_type != DT_UNKNOWN) return;
#endif
    DirEntry entry =
        EntryOf(found.d_name, StatusOf(dirFd, found.d_name), StampHour);
    if ((entry.Attr & AttrDirectory) != 0) sink(entry);
  });
}

int PosixServices::OpenFile(const std::string& name, int& handle,
                            uint64_t& size) {
  int code = Window.Open(name, handle, size);
  if (code == 0 && Found == Disk::Cold) Helpers.Opened(size);
  return code;
}

void PosixServices::ExpectReads(uint64_t bytesPerFile) {
  BytesPerFile = bytesPerFile;
  Helpers.Expect(bytesPerFile);
}

bool PosixServices::HelpersFetchTheList() {
  return Found == Disk::Cold && !ListedWarm && !Helpers.ListingFetched();
}

// Where the helpers have not fetched all the listing gave them, they fetch
// the plan's files too, further ahead of the run than the window opens.
size_t PosixServices::ReadPlanDepth() {
  PlanToHelpers = HelpersFetchTheList();
  return Window.Reserve(PlanToHelpers ? HelperPlanDepth : ReadAheadFiles);
}

// A planned name was a regular file, or a link to one, when it was
// listed: the helpers open it as the window does, without asking again.
void PosixServices::PlanRead(const std::string& name, uint64_t bytes) {
  Window.Add(name, bytes);
  if (PlanToHelpers && bytes > 0) Helpers.Hand(name.c_str(), DT_REG);
}

void PosixServices::EndReadPlan() { Window.End(); }

// The workers each wait for their own file's reads, a few at once; the
// helpers ask for many more, as they do for the plan.
size_t PosixServices::FetchAheadDepth() {
  return HelpersFetchTheList() ? HelperPlanDepth : 0;
}

void PosixServices::FetchAhead(const std::string& name, uint64_t bytes) {
  if (bytes > 0) Helpers.Hand(name.c_str(), DT_REG);
}

void PosixServices::WillEnter(const std::string& name, DirId id) {
  if (Found == Disk::Cold && !ListedWarm) Helpers.WillEnter(name, id);
}

ReadAheadCounts PosixServices::HelperCounts() {
  Helpers.WaitUntilIdle();
  return Helpers.Counts();
}

// Only a read of 0 is the end: a short count is read again. A break cuts
// the request short without an error, and the refill then sees the break.
int PosixServices::ReadFile(int handle, uint8_t* buffer, size_t count,
                            size_t& got) {
  got = 0;
  while (got < count) {
    ssize_t n = read(handle, buffer + got, count - got);
    if (n > 0) {
      got += static_cast<size_t>(n);
    } else if (n == 0) {
      break;
    } else if (errno != EINTR) {
      return errno;
    } else if (BreakState != BreakNone) {
      break;
    }
  }
  return 0;
}

void PosixServices::CloseFile(int handle) { CloseListedFile(handle); }

int PosixServices::StartThread(pthread_t& thread, void* (*body)(void*),
                               void* arg) {
  return ::StartThread(thread, body, arg);
}

// Waking a worker and waiting on it at a directory's end take some 60
// microseconds on Linux, about what ten small files take the run alone;
// with eight workers the gain outweighs that from about 30 files on.
uint64_t PosixServices::FilesWorthWorkers() { return 32; }

void* PosixServices::AllocateBlock(size_t size) { return std::malloc(size); }

void PosixServices::Release(void* block) { std::free(block); }
