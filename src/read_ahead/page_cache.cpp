#include "read_ahead/page_cache.h"

#include <fcntl.h>
#include <sys/syscall.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cstdint>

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
