#include "platform/listed_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

// O_NONBLOCK keeps a FIFO put in the place of a listed file from holding
// the open until a writer comes; the fstat then turns it away. The same
// fstat gives the size, so the reader needs no query of its own. The open
// itself still acts on such a file: it releases a writer waiting on the
// FIFO. A path-only open and its status first, then the read open through
// /proc, would spare it, but cost a third more time per file on a run over
// thousands of small files.
int OpenListedFile(const char* name, int& handle, uint64_t& size, int dirFd) {
  int fd = openat(dirFd, name, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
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
    CloseListedFile(fd);
    return code;
  }
  handle = fd;
  size = static_cast<uint64_t>(st.st_size);
  return 0;
}

// A descriptor opened only for reading has nothing to lose at its close.
void CloseListedFile(int handle) { static_cast<void>(close(handle)); }

// The page cache's own count of a range's pages, which asks nothing of the
// device (Linux 6.5 and later). The C library's headers may not name the
// call yet; its number is the same on the architectures listed.
#if defined(SYS_cachestat)
#define TROVIK_CACHESTAT SYS_cachestat
#elif defined(__linux__) &&                                          \
    (defined(__x86_64__) || defined(__i386__) || defined(__aarch64__) || \
     defined(__arm__) || defined(__riscv) || defined(__powerpc__) ||     \
     defined(__s390__))
#define TROVIK_CACHESTAT 451
#endif

int FirstPageCached(int handle) {
#ifdef TROVIK_CACHESTAT
  struct {
    uint64_t Offset;
    uint64_t Length;
  } range = {0, 1};
  struct {
    uint64_t Cached, Dirty, Writeback, Evicted, RecentlyEvicted;
  } counts = {};
  if (syscall(TROVIK_CACHESTAT, handle, &range, &counts, 0) == 0) {
    return counts.Cached > 0 ? 1 : 0;
  }
#else
  static_cast<void>(handle);
#endif
  return -1;
}

// A read that must not wait, the older way to ask, still starts the
// device's read of a page not in memory, and a device as quick as a
// virtual machine's host cache can bring it before the read looks: the
// answer is then "in memory" for a file that was not.
bool StartIsInMemory(int handle) {
  int cached = FirstPageCached(handle);
  if (cached >= 0) return cached == 1;
#ifdef RWF_NOWAIT
  char byte = 0;
  iovec one = {&byte, 1};
  return preadv2(handle, &one, 1, 0, RWF_NOWAIT) == 1;
#else
  return false;
#endif
}

void AdviseWillNeed(int handle, uint64_t bytes) {
  static_cast<void>(posix_fadvise(handle, 0, static_cast<off_t>(bytes),
                                  POSIX_FADV_WILLNEED));
}
