#include "platform/read_ahead_window.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/uio.h>

#include <algorithm>
#include <cerrno>
#include <utility>

#include "platform/listed_file.h"

namespace {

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

ReadAheadWindow::~ReadAheadWindow() { End(); }

void ReadAheadWindow::Start(ReadPlan plan) {
  End();
  if (!LimitSet) Limit = DescriptorsForWindow();
  LimitSet = true;
  Plan = std::move(plan);
  Advice = AdviceUnknown;
  Fill();
}

void ReadAheadWindow::End() {
  for (; Turn < Opened; ++Turn) {
    if (Slot(Turn).Fd >= 0) CloseListedFile(Slot(Turn).Fd);
  }
  Turn = 0;
  Opened = 0;
  Plan = ReadPlan();
}

// A file opened ahead is handed over as it is: a file replaced since
// shows what its descriptor shows, as the list shows what the search saw.
int ReadAheadWindow::Open(const std::string& name, int& handle,
                          uint64_t& size) {
  if (Turn < Opened && Plan[Turn].Name != name) End();
  int code = 0;
  if (Turn < Opened && Slot(Turn).Fd >= 0) {
    handle = Slot(Turn).Fd;
    size = Slot(Turn).Size;
  } else {
    code = OpenListedFile(name, handle, size);
  }
  if (Turn < Opened) ++Turn;
  Fill();
  // The plan's last file taken: its memory goes back now.
  if (!Plan.empty() && Turn == Plan.size()) End();
  return code;
}

// Each file is opened and the kernel asked for the bytes the run will read
// of it, so that the device works on many files at once. A failed open is
// forgotten: the open at the file's turn makes it again and reports it.
// A refusal for want of descriptors shrinks the window for the rest of the
// run instead. When the plan's first file to be read is in memory already,
// its directory most likely is too, and the advice, which costs about as
// much as the read itself there, is left out for the whole plan.
void ReadAheadWindow::Fill() {
  while (Opened < Plan.size() && Opened - Turn < Limit) {
    const PlannedRead& next = Plan[Opened];
    OpenedAhead file;
    int code = OpenListedFile(next.Name, file.Fd, file.Size);
    if (code == EMFILE || code == ENFILE) Limit = Opened - Turn;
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
    Slot(Opened) = file;
    ++Opened;
  }
}
