#pragma once
// What the run has done so far, as the progress line shows it. The run's
// own thread is the one writer, and it never waits for the reader: each
// figure is a relaxed atomic, and the path of the directory being
// reported a sequence lock over atomic bytes, which the reader copies and
// throws away when a write came between. The run holds the counters only
// while a progress line is shown (scan_context.h); otherwise it touches
// nothing of them.

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// The bytes of a path kept for the line: its end, which names the
// directory, and more than any terminal's line shows.
constexpr size_t ProgressPathRoom = 1024;

struct ProgressFigures {
  uint64_t Directories = 0;  // reported to their end
  uint64_t Files = 0;        // reported
  uint64_t Bytes = 0;        // read from the files reported
  uint64_t WithErrors = 0;   // with --check: files found with errors
};

class ProgressCounters {
 public:
  // The run's own thread's.
  void StartDirectory(std::string_view path);
  void EndDirectory() { Bump(Directories, 1); }
  void EndFile(uint64_t bytes, uint64_t withErrors) {
    Bump(Files, 1);
    Bump(Bytes, bytes);
    WithErrors.store(withErrors, std::memory_order_relaxed);
  }

  // Any thread's.
  ProgressFigures Figures() const;
  // The directory's path into `path` (whose room is ProgressPathRoom),
  // and whether its beginning was cut off; false, with `path` left as it
  // was, when the run was writing a new one meanwhile.
  bool Directory(std::string& path, bool& cut) const;

 private:
  // One writer: a load and a store, never a locked instruction.
  static void Bump(std::atomic<uint64_t>& figure, uint64_t by) {
    figure.store(figure.load(std::memory_order_relaxed) + by,
                 std::memory_order_relaxed);
  }

  std::atomic<uint64_t> Directories{0};
  std::atomic<uint64_t> Files{0};
  std::atomic<uint64_t> Bytes{0};
  std::atomic<uint64_t> WithErrors{0};
  // Odd while the path is being written.
  std::atomic<uint64_t> PathSequence{0};
  std::atomic<size_t> PathSize{0};
  std::atomic<bool> PathCut{false};
  std::array<std::atomic<char>, ProgressPathRoom> Path{};
};
