#include "platform/posix_services.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>

#include "platform/break_flag.h"
#include "platform/directory_rules.h"
#include "platform/local_time.h"
#include "platform/spare_memory.h"

namespace {

void OnBreakSignal(int) {
  int saved = errno;
  NoteBreak();
  errno = saved;
}

struct CloseDir {
  void operator()(DIR* dir) const { closedir(dir); }
};
using DirHandle = std::unique_ptr<DIR, CloseDir>;

DirId IdOf(const struct stat& st) {
  return DirId{static_cast<uint64_t>(st.st_dev),
               static_cast<uint64_t>(st.st_ino)};
}

// A link counts as what it leads to, except that a link to a directory is
// a system entry, so that the recursion never follows one; a dangling link
// keeps its own status, which is neither file nor directory.
DirEntry EntryOf(int dirFd, const char* name) {
  DirEntry entry;
  entry.Name = name;
  if (name[0] == '.') entry.Attr |= AttrHidden;
  struct stat st;
  if (fstatat(dirFd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
    entry.Attr |= AttrSystem;
    return entry;
  }
  bool viaLink = S_ISLNK(st.st_mode);
  if (viaLink) {
    struct stat target;
    if (fstatat(dirFd, name, &target, 0) == 0) st = target;
  }
  if (S_ISDIR(st.st_mode) && !viaLink) {
    entry.Attr |= AttrDirectory;
  } else if (S_ISREG(st.st_mode)) {
    if ((st.st_mode & S_IWUSR) == 0) entry.Attr |= AttrReadOnly;
    entry.Size = static_cast<uint64_t>(st.st_size);
  } else {
    entry.Attr |= AttrSystem;
  }
  entry.Stamp = LocalStamp(st.st_mtime);
  entry.MTime = static_cast<int64_t>(st.st_mtim.tv_sec);
  entry.Id = IdOf(st);
  return entry;
}

}  // namespace

PosixServices::~PosixServices() {
  EndReadPlan();
  if (StartDirFd >= 0) close(StartDirFd);
}

void PosixServices::PrepareProcess() {
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
    if (fcntl(fd, F_GETFD) >= 0 || errno != EBADF) continue;
    // The descriptors below fd are open by now, so open takes fd itself.
    // Should /dev/null be missing there is nothing better to put there.
    open("/dev/null", O_RDWR);
  }

  // sigaction cannot fail for these signals and actions.
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGPIPE, &ignore, nullptr);
  // Past the file size limit the write then fails with EFBIG, and the run
  // ends as for any output failure, with its note.
  sigaction(SIGXFSZ, &ignore, nullptr);

  // No SA_RESTART: a read or write blocked on a slow device returns EINTR,
  // so a break is seen even when the output does not drain.
  struct sigaction onBreak {};
  onBreak.sa_handler = OnBreakSignal;
  sigemptyset(&onBreak.sa_mask);
  onBreak.sa_flags = 0;
  for (int signal : {SIGINT, SIGTERM}) {
    // A signal that arrives ignored is meant for others: a run started in
    // the background of a shell script must not stop on the Ctrl-C typed
    // for the job in the foreground.
    struct sigaction inherited {};
    sigaction(signal, nullptr, &inherited);
    if (inherited.sa_handler != SIG_IGN) sigaction(signal, &onBreak, nullptr);
  }
}

int PosixServices::WriteReport(const char* data, size_t size, size_t& written,
                               bool stopOnBreak) {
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
  return chdir(path.c_str()) == 0 ? 0 : errno;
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
  }
  // Opened for lookups only, the descriptor has nothing to lose at its close.
  static_cast<void>(close(fd));
  return code;
}

// The descriptor is what leads back; the path is only for showing, so a
// directory whose path the system cannot tell is still returned to.
int PosixServices::RecordStartDir(std::string& path) {
  path.clear();
  if (StartDirFd >= 0) close(StartDirFd);
  StartDirFd = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  int code = StartDirFd < 0 ? errno : 0;
  int pathCode = CurrentDirectory(path);
  return code != 0 ? code : pathCode;
}

int PosixServices::ChangeToStartDir() {
  if (StartDirFd < 0) return 0;
  return fchdir(StartDirFd) == 0 ? 0 : errno;
}

namespace {

// Hands each entry of the current directory, in readdir order, to `each`
// with the directory's descriptor; the directory is closed on every way out,
// a throwing sink's included.
template <typename Each>
int ForEachEntry(Each each) {
  DirHandle dir(opendir("."));
  if (!dir) return errno;
  int dirFd = dirfd(dir.get());
  if (dirFd < 0) return errno;
  for (;;) {
    errno = 0;
    const dirent* found = readdir(dir.get());
    if (found == nullptr) return errno;
    each(dirFd, *found);
  }
}

}  // namespace

// localtime_r need not look at TZ itself; once a run is enough.
void PosixServices::ReadZoneOnce() {
  if (!ZoneRead) tzset();
  ZoneRead = true;
}

// The mask comes first, so that the names it turns away cost no stat.
int PosixServices::SearchDirectory(std::string_view mask, uint8_t filter,
                                   const EntrySink& sink) {
  ReadZoneOnce();
  return ForEachEntry([&](int dirFd, const dirent& found) {
    if (!MatchesMask(found.d_name, mask)) return;
    DirEntry entry = EntryOf(dirFd, found.d_name);
    if (PassesFilter(entry.Attr, filter)) sink(entry);
  });
}

int PosixServices::SearchSubdirectories(const EntrySink& sink) {
  ReadZoneOnce();
  return ForEachEntry([&](int dirFd, const dirent& found) {
    if (found.d_name[0] == '.') return;
#ifdef _DIRENT_HAVE_D_TYPE
    // A link is never entered, so only a directory or an unknown type
    // needs its status.
    if (found.d_type != DT_DIR && found.d_type != DT_UNKNOWN) return;
#endif
    DirEntry entry = EntryOf(dirFd, found.d_name);
    if ((entry.Attr & AttrDirectory) != 0) sink(entry);
  });
}

namespace {

// O_NONBLOCK keeps a FIFO put in the place of a listed file from holding
// the open until a writer comes; the fstat then turns it away. The same
// fstat gives the size, so the reader needs no query of its own. The open
// ahead of a file's turn and the open at its turn both come here, so that
// nothing is let through early that its turn would turn away. The open
// itself still acts on such a file: it releases a writer waiting on the
// FIFO. A path-only open and its status first, then the read open through
// /proc, would spare it, but cost a third more time per file on a run over
// thousands of small files.
int OpenListedFile(const std::string& name, int& handle, uint64_t& size) {
  int fd = open(name.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return errno;
  struct stat st;
  int code = 0;
  if (fstat(fd, &st) != 0) {
    code = errno;
  } else if (S_ISDIR(st.st_mode)) {
    code = EISDIR;
  } else if (!S_ISREG(st.st_mode)) {
    // A device, FIFO or socket: ENXIO is what open itself gives for a
    // special file it cannot serve.
    code = ENXIO;
  }
  if (code != 0) {
    close(fd);
    return code;
  }
  handle = fd;
  size = static_cast<uint64_t>(st.st_size);
  return 0;
}

// Half of what the process may hold, so that a low limit leaves the run
// the descriptors it needs of its own.
size_t DescriptorsForWindow() {
  struct rlimit limit {};
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0) return 0;
  if (limit.rlim_cur == RLIM_INFINITY) return ReadAheadFiles;
  return std::min<size_t>(ReadAheadFiles, limit.rlim_cur / 2);
}

// Whether the file's first byte is in memory, asked without waiting for the
// device. Where the system cannot tell, the answer is no.
bool StartIsInMemory(int fd) {
#ifdef RWF_NOWAIT
  char byte = 0;
  iovec one = {&byte, 1};
  return preadv2(fd, &one, 1, 0, RWF_NOWAIT) == 1;
#else
  static_cast<void>(fd);
  return false;
#endif
}

}  // namespace

// A file opened ahead is handed over as it is: a file replaced since
// shows what its descriptor shows, as the list shows what the search saw.
int PosixServices::OpenFile(const std::string& name, int& handle,
                            uint64_t& size) {
  // A run that opens another file than the plan's next has left the plan.
  if (WindowCount > 0 && WindowFront().Name != name) EndReadPlan();
  int code = 0;
  if (WindowCount > 0 && WindowFront().Fd >= 0) {
    handle = WindowFront().Fd;
    size = WindowFront().Size;
  } else {
    code = OpenListedFile(name, handle, size);
  }
  if (WindowCount > 0) TakeWindowFront();
  FillWindow();
  return code;
}

void PosixServices::TakeWindowFront() {
  WindowFirst = (WindowFirst + 1) % Window.size();
  --WindowCount;
}

void PosixServices::PlanReads(ReadPlan plan) {
  EndReadPlan();
  if (!WindowLimitSet) {
    WindowLimit = DescriptorsForWindow();
    Window.resize(WindowLimit);
  }
  WindowLimitSet = true;
  Plan = std::move(plan);
  Advice = AdviceUnknown;
  FillWindow();
}

// Each file is opened and the kernel asked for the bytes the run will read
// of it, so that the device works on many files at once. A failed open is
// forgotten: the open at the file's turn makes it again and reports it.
// A refusal for want of descriptors shrinks the window for the rest of the
// run instead. When the plan's first file to be read is in memory already,
// its directory most likely is too, and the advice, which costs about as
// much as the read itself there, is left out for the whole plan.
void PosixServices::FillWindow() {
  while (Plan && WindowCount < WindowLimit) {
    PlannedRead next;
    if (!Plan(next)) {
      Plan = nullptr;
      return;
    }
    OpenedAhead file;
    file.Name = std::move(next.Name);
    int code = OpenListedFile(file.Name, file.Fd, file.Size);
    if (code == EMFILE || code == ENFILE) WindowLimit = WindowCount;
    if (code == 0 && next.Bytes > 0 && Advice == AdviceUnknown) {
      Advice = StartIsInMemory(file.Fd) ? AdviceNotNeeded : AdviceGiven;
    }
    if (code == 0 && next.Bytes > 0 && Advice == AdviceGiven) {
      // Only advice: where it is not taken, the read at the turn waits for
      // the device as it would without it. All of a large file asked for
      // at once would only compete with the reading of the file before.
      uint64_t bytes = std::min(next.Bytes, ReadAheadBytes);
      static_cast<void>(posix_fadvise(file.Fd, 0, static_cast<off_t>(bytes),
                                      POSIX_FADV_WILLNEED));
    }
    Window[(WindowFirst + WindowCount) % Window.size()] = std::move(file);
    ++WindowCount;
  }
}

void PosixServices::EndReadPlan() {
  for (; WindowCount > 0; TakeWindowFront()) {
    if (WindowFront().Fd >= 0) CloseFile(WindowFront().Fd);
  }
  WindowFirst = 0;
  Plan = nullptr;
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

// A descriptor opened only for reading has nothing to lose at its close.
void PosixServices::CloseFile(int handle) { static_cast<void>(close(handle)); }

// When memory runs out here the run is about to end, and ending it needs
// a little: the spare is given back first.
void* PosixServices::Allocate(size_t size) {
  void* block = std::malloc(size);
  if (block == nullptr) GiveBackSpareMemory();
  return block;
}

void PosixServices::Release(void* block) { std::free(block); }
