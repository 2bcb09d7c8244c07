#include "progress/progress_counters.h"

#include "report/utf8.h"

void ProgressCounters::StartDirectory(std::string_view path) {
  const bool cut = path.size() > ProgressPathRoom;
  if (cut) {
    path.remove_prefix(path.size() - ProgressPathRoom);
    // The kept end begins with a whole character.
    while (!path.empty() &&
           IsUtf8Continuation(static_cast<unsigned char>(path[0]))) {
      path.remove_prefix(1);
    }
  }
  const uint64_t sequence = PathSequence.load(std::memory_order_relaxed);
  PathSequence.store(sequence + 1, std::memory_order_relaxed);
  std::atomic_thread_fence(std::memory_order_release);
  for (size_t i = 0; i < path.size(); ++i) {
    Path[i].store(path[i], std::memory_order_relaxed);
  }
  PathSize.store(path.size(), std::memory_order_relaxed);
  PathCut.store(cut, std::memory_order_relaxed);
  PathSequence.store(sequence + 2, std::memory_order_release);
}

ProgressFigures ProgressCounters::Figures() const {
  ProgressFigures figures;
  figures.Directories = Directories.load(std::memory_order_relaxed);
  figures.Files = Files.load(std::memory_order_relaxed);
  figures.Bytes = Bytes.load(std::memory_order_relaxed);
  figures.WithErrors = WithErrors.load(std::memory_order_relaxed);
  return figures;
}

// The copy goes into room the caller reserved, so that a look at the path
// asks for no memory.
bool ProgressCounters::Directory(std::string& path, bool& cut) const {
  const uint64_t before = PathSequence.load(std::memory_order_acquire);
  if (before % 2 != 0) return false;
  const size_t size = PathSize.load(std::memory_order_relaxed);
  const bool wasCut = PathCut.load(std::memory_order_relaxed);
  char copy[ProgressPathRoom];
  for (size_t i = 0; i < size; ++i) {
    copy[i] = Path[i].load(std::memory_order_relaxed);
  }
  std::atomic_thread_fence(std::memory_order_acquire);
  if (PathSequence.load(std::memory_order_relaxed) != before) return false;
  path.assign(copy, size);
  cut = wasCut;
  return true;
}
