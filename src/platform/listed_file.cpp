#include "platform/listed_file.h"

#include <fcntl.h>
#include <sys/stat.h>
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
