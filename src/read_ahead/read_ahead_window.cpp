#include "read_ahead/read_ahead_window.h"

#include <fcntl.h>
#include <sys/resource.h>

#include <algorithm>
#include <cerrno>
#include <new>

#include "platform/listed_file.h"
#include "read_ahead/page_cache.h"
#include "read_ahead/read_ahead_numbers.h"

namespace {

// Half of what the process may hold, so that a low limit leaves the run
// the descriptors it needs of its own.
size_t DescriptorsForWindow() {
  struct rlimit limit {};
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0) return 0;
  if (limit.rlim_cur == RLIM_INFINITY) return ReadAheadFiles;
  return std::min<size_t>(ReadAheadFiles, limit.rlim_cur / 2);
}

}  // namespace

ReadAheadWindow::~ReadAheadWindow() { End(); }

// The ring's memory is kept from plan to plan. With no file of a plan
// known, none is open ahead either, and the offer stays.
size_t ReadAheadWindow::Reserve(size_t depth) {
  if (Added == Turn && Ring.size() < depth) {
    Turn = 0;
    Opened = 0;
    Added = 0;
    try {
      Ring.resize(depth);
    } catch (const std::bad_alloc&) {
      // The plan is only a hint: a shallower one does as well.
    }
  }
  return std::min(depth, Ring.size());
}

void ReadAheadWindow::Add(const std::string& name, uint64_t bytes) {
  if (Ring.empty()) Reserve(ReadAheadFiles);
  if (Added - Turn == Ring.size()) return;
  if (!LimitSet) Limit = DescriptorsForWindow();
  LimitSet = true;
  if (Added == Turn) {
    Advice = HelpersAdvise || OfferedInMemory ? AdviceNotNeeded : AdviceUnknown;
  }
  // Only a hint: a name that does not fit is opened at its turn, and its
  // open there ends the plan.
  if (name.size() > NAME_MAX) return;
  Planned& file = Slot(Added);
  std::memcpy(file.Name, name.c_str(), name.size() + 1);
  file.Length = name.size();
  file.Bytes = bytes;
  file.Fd = -1;
  ++Added;
  Fill();
}

void ReadAheadWindow::End() {
  DropOffer();
  for (; Turn < Opened; ++Turn) {
    if (Slot(Turn).Fd >= 0) CloseListedFile(Slot(Turn).Fd);
  }
  Turn = 0;
  Opened = 0;
  Added = 0;
}

void ReadAheadWindow::Offer(const char* name, int handle, uint64_t size,
                            bool inMemory) {
  DropOffer();
  try {
    OfferedName.assign(name);
  } catch (const std::bad_alloc&) {
    CloseListedFile(handle);
    return;
  }
  OfferedFd = handle;
  OfferedSize = size;
  OfferedInMemory = inMemory;
}

void ReadAheadWindow::DropOffer() {
  if (OfferedFd >= 0) CloseListedFile(OfferedFd);
  OfferedFd = -1;
  OfferedInMemory = false;
}

// The offered file, where it is this one, or the file opened now.
int ReadAheadWindow::OpenPlanned(Planned& file) {
  if (OfferedFd >= 0 && file.Is(OfferedName)) {
    file.Fd = OfferedFd;
    file.Size = OfferedSize;
    OfferedFd = -1;
    return 0;
  }
  return OpenListedFile(file.Name, file.Fd, file.Size);
}

// A file opened ahead is handed over as it is: a file replaced since
// shows what its descriptor shows, as the list shows what the search saw.
int ReadAheadWindow::Open(const std::string& name, int& handle,
                          uint64_t& size) {
  // The scan opens the very name it planned; another text is another file.
  if (Turn < Added && !Slot(Turn).Is(name)) {
    End();
  }
  int code = 0;
  if (Turn < Opened && Slot(Turn).Fd >= 0) {
    handle = Slot(Turn).Fd;
    size = Slot(Turn).Size;
  } else {
    code = OpenListedFile(name, handle, size);
  }
  if (Turn < Added) {
    if (Turn == Opened) ++Opened;
    ++Turn;
  }
  Fill();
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
  while (Opened < Added && Opened - Turn < std::min(Limit, ReadAheadFiles)) {
    Planned& next = Slot(Opened);
    int code = OpenPlanned(next);
    if (code != 0) next.Fd = -1;
    if (code == EMFILE || code == ENFILE) Limit = Opened - Turn;
    if (code == 0 && next.Bytes > 0 && Advice == AdviceUnknown) {
      Advice = StartIsInMemory(next.Fd) ? AdviceNotNeeded : AdviceGiven;
    }
    if (code == 0 && next.Bytes > 0 && Advice == AdviceGiven) {
      // Only advice: where it is not taken, the read at the turn waits for
      // the device as it would without it. All of a large file asked for
      // at once would only compete with the reading of the file before.
      AdviseWillNeed(next.Fd, std::min(next.Bytes, ReadAheadBytes));
    }
    ++Opened;
  }
}
