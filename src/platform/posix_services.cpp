#include "platform/posix_services.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <new>
#include <utility>

#include "platform/break_flag.h"
#include "platform/listed_file.h"

namespace {

void OnBreakSignal(int) {
  int saved = errno;
  NoteBreak();
  errno = saved;
}

}  // namespace

// The start directory is open for fchdir only: nothing to lose at its
// close.
PosixServices::~PosixServices() {
  if (StartDirFd >= 0) static_cast<void>(close(StartDirFd));
  DropEntered();
}

// Opened for reading a directory only, the descriptor has nothing to lose
// at its close.
void PosixServices::DropEntered() {
  if (EnteredFd >= 0) static_cast<void>(close(EnteredFd));
  EnteredFd = -1;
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

bool PosixServices::ConsoleIsTerminal() { return isatty(STDERR_FILENO) == 1; }

bool PosixServices::ReportIsTerminal() { return isatty(STDOUT_FILENO) == 1; }

size_t PosixServices::ConsoleColumns() {
  winsize size{};
  if (ioctl(STDERR_FILENO, TIOCGWINSZ, &size) != 0) return 0;
  return size.ws_col;
}

// A clock that fails is taken as one that stands still: the progress line
// then shows no rate, and nothing else depends on it.
uint64_t PosixServices::SteadyMilliseconds() {
  timespec now{};
  if (clock_gettime(CLOCK_MONOTONIC, &now) != 0) return 0;
  return static_cast<uint64_t>(now.tv_sec) * 1000 +
         static_cast<uint64_t>(now.tv_nsec) / 1000000;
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
  DropEntered();
  if (chdir(path.c_str()) != 0) return errno;
  Feed.Left();
  return 0;
}

namespace {

// A listed directory's name that now gives a link or a file (ENOTDIR or
// ELOOP, as no link is followed) no longer leads to what was listed.
int ListedOpenFailure() {
  return (errno == ENOTDIR || errno == ELOOP) ? ESTALE : errno;
}

// Checked on the descriptor itself, so nothing put under the name after
// the open passes for the directory that was listed.
int CheckListed(int fd, DirId listed) {
  struct stat st;
  if (fstat(fd, &st) != 0) return errno;
  return IdOf(st) == listed ? 0 : ESTALE;
}

}  // namespace

// The check is made on the descriptor that is then entered, so nothing put
// under the name in between is entered unchecked. A link gives ENOTDIR or
// ELOOP at the open, as does a file put in the directory's place. Opened
// for reading, the descriptor is kept for the directory's listing, which
// then needs no open of its own; a directory that may be entered but not
// read is opened for lookups only, and its listing fails as it would.
int PosixServices::ChangeIntoListed(const std::string& name, DirId listed) {
  DropEntered();
  const int flags = O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
  bool readable = true;
  int fd = open(name.c_str(), O_RDONLY | flags);
  if (fd < 0 && errno == EACCES) {
    readable = false;
    fd = open(name.c_str(), LookupOnly | flags);
  }
  if (fd < 0) return ListedOpenFailure();
  int code = CheckListed(fd, listed);
  if (code == 0 && fchdir(fd) != 0) code = errno;
  if (code == 0) Feed.Entered(listed);
  if (code == 0 && readable) {
    EnteredFd = fd;
  } else {
    // Nothing was written through it: nothing to lose at its close.
    static_cast<void>(close(fd));
  }
  return code;
}

namespace {

// Directories held open ahead of the walk take at most this share of the
// descriptors the process may have: the read-ahead's window takes half,
// and the workers' and the run's own files must always find one.
constexpr size_t HeldDirectoryShare = 8;

size_t HeldDirectoryLimit() {
  struct rlimit limit {};
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0) return 0;
  if (limit.rlim_cur == RLIM_INFINITY) return SIZE_MAX;
  return static_cast<size_t>(limit.rlim_cur) / HeldDirectoryShare;
}

}  // namespace

// Opened for reading without following a link, and checked on its own
// descriptor, as ChangeIntoListed checks; a directory that may be entered
// but not read is left to the walk, which lists it at its turn.
int PosixServices::OpenListedDirectory(int from, const std::string& path,
                                       DirId listed, int& handle) {
  if (DirectoriesHeldLimit == 0) DirectoriesHeldLimit = HeldDirectoryLimit() + 1;
  if (DirectoriesHeld + 1 >= DirectoriesHeldLimit) return EMFILE;
  const int at = from == InCurrentDirectory ? AT_FDCWD : from;
  int fd = openat(at, path.c_str(),
                  O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return ListedOpenFailure();
  const int code = CheckListed(fd, listed);
  if (code != 0) {
    // Nothing was written through it: nothing to lose at its close.
    static_cast<void>(close(fd));
    return code;
  }
  ++DirectoriesHeld;
  handle = fd;
  return 0;
}

namespace {

// What one listing ahead uses of its own, on whichever thread it runs.
struct OwnListing {
  LocalHour Hour;
  LaggingNames Lagging;
  EntryBuffer Buffer;
};

}  // namespace

// Listed ahead of its turn, the directory tells the read-ahead nothing:
// what the read-ahead is told is of the directory the run is in. The zone
// was read by the run's own search before.
int PosixServices::SearchOpenDirectory(int handle, const FileMasks& masks,
                                       uint8_t filter, const EntrySink& sink,
                                       const EntrySink* subdirectories) {
  std::unique_ptr<OwnListing> own(new (std::nothrow) OwnListing);
  if (!own) return ENOMEM;
  ListingTools tools{Plain, own->Hour, own->Lagging, own->Buffer, handle, true};
  return ListDirectory(tools, nullptr, masks, filter, sink, subdirectories);
}

// Opened for reading a directory only, the descriptor has nothing to lose
// at its close.
void PosixServices::CloseDirectory(int handle) {
  static_cast<void>(close(handle));
  --DirectoriesHeld;
}

// The name's own status, without following it, shows that it still leads
// to the directory held, which was checked as it was opened: one query in
// place of an open, its status and its close.
int PosixServices::ChangeIntoHeld(const std::string& name, int handle,
                                  DirId listed) {
  DropEntered();
  struct stat st;
  if (fstatat(AT_FDCWD, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return errno;
  if (!S_ISDIR(st.st_mode) || IdOf(st) != listed) return ESTALE;
  if (fchdir(handle) != 0) return errno;
  Feed.Entered(listed);
  return 0;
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
  DropEntered();
  if (StartDirFd < 0) return 0;
  if (fchdir(StartDirFd) != 0) return errno;
  Feed.Left();
  return 0;
}

// localtime_r need not look at TZ itself; once a run is enough. The hour
// kept for the stamps is started afresh by each search, so that a listing
// converts under the zone in force as it begins.
void PosixServices::ReadZoneOnce() {
  if (!ZoneRead) tzset();
  ZoneRead = true;
}

// The run's own thread asks statuses too: the others are beside it.
int PosixServices::SearchDirectory(const FileMasks& masks, uint8_t filter,
                                   const EntrySink& sink, size_t threads,
                                   const EntrySink* subdirectories) {
  ReadZoneOnce();
  Queries.Allow(threads > 1 ? threads - 1 : 0);
  ListingTools tools = Tools();
  tools.Held = EnteredFd;
  EnteredFd = -1;
  return ListDirectory(tools, &Queries, masks, filter, sink, subdirectories);
}

int PosixServices::StatusOfEntry(const std::string& path, DirEntry& entry) {
  ReadZoneOnce();
  return StatusOfPath(StampHour, path, entry);
}

// Standard input stays open for the process; only a list the run opened
// is closed.
int PosixServices::OpenList(const std::string& path, int& handle) {
  if (path == "-") {
    handle = STDIN_FILENO;
    return 0;
  }
  do {
    handle = open(path.c_str(), O_RDONLY | O_NOCTTY | O_CLOEXEC);
  } while (handle < 0 && errno == EINTR && BreakState == BreakNone);
  return handle < 0 ? errno : 0;
}

int PosixServices::ReadList(int handle, char* buffer, size_t count,
                            size_t& got) {
  got = 0;
  for (;;) {
    ssize_t n = read(handle, buffer, count);
    if (n >= 0) {
      got = static_cast<size_t>(n);
      return 0;
    }
    if (errno != EINTR) return errno;
    if (BreakState != BreakNone) return 0;
  }
}

void PosixServices::CloseList(int handle) {
  // Nothing was written through it: its close has nothing to lose.
  if (handle != STDIN_FILENO) static_cast<void>(close(handle));
}

int PosixServices::OpenFile(const std::string& name, int& handle,
                            uint64_t& size) {
  return Feed.Open(name, handle, size);
}

int PosixServices::OpenFileIn(int directory, const std::string& name,
                              int& handle, uint64_t& size) {
  if (directory == InCurrentDirectory) return OpenFile(name, handle, size);
  return OpenListedFile(name.c_str(), handle, size, directory);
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

namespace {

// Blocks this large are mapped each on its own, so that each goes back to
// the system whole when released: the workers' buffers, made and given
// back as the run goes, then leave the heap as a run without them has it,
// the list's records aside.
constexpr size_t MappedBlockSize = 16 * 1024;

// Before each block: the length mapped, or 0 for a block of the heap. Its
// size keeps the block aligned as malloc's own.
struct alignas(16) BlockHead {
  size_t Mapped;
};

}  // namespace

void* PosixServices::AllocateBlock(size_t size) {
  if (size > SIZE_MAX - sizeof(BlockHead)) return nullptr;
  const size_t whole = size + sizeof(BlockHead);
  BlockHead* head = nullptr;
  if (whole < MappedBlockSize) {
    head = static_cast<BlockHead*>(std::malloc(whole));
    if (head == nullptr) return nullptr;
    head->Mapped = 0;
  } else {
    void* base = mmap(nullptr, whole, PROT_READ | PROT_WRITE,
                      MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (base == MAP_FAILED) return nullptr;
    head = static_cast<BlockHead*>(base);
    head->Mapped = whole;
  }
  return head + 1;
}

void PosixServices::Release(void* block) {
  if (block == nullptr) return;
  BlockHead* head = static_cast<BlockHead*>(block) - 1;
  if (head->Mapped == 0) {
    std::free(head);
  } else {
    // Unmapping a whole mapping of our own cannot fail.
    static_cast<void>(munmap(head, head->Mapped));
  }
}

int NoReadAhead::Open(const std::string& name, int& handle, uint64_t& size) {
  return OpenListedFile(name, handle, size);
}
