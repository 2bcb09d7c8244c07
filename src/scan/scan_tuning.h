#pragma once
// How the scan uses the machine, set once by the run: the threads a
// listing may ask statuses from, the work a directory must hold before the
// workers take it, and how their threads are made.

#include <cstddef>
#include <cstdint>

#include "gif/frame_checks.h"
#include "threads/thread_group.h"

// The bytes that cost a worker about as much as one more small file: read,
// and decoded with --check.
constexpr uint64_t WorkerReadUnit = 16 * 1024;
constexpr uint64_t WorkerCheckUnit = 2 * 1024;

// A file the pass checks itself from this size on has its images checked
// by several threads (gif/frame_checks.h), an image of its from this many
// bytes of data on. Below them the hand-over costs more than it gains
// (bench/README.md).
constexpr uint64_t FileWorthFramesBytes = 4 * 1024 * 1024;
constexpr uint64_t ImageWorthFrameBytes = 16 * 1024;

struct ScanTuning {
  // Threads a listing may ask its entries' status from at once, the run's
  // own among them: --jobs. 1 asks every status on the run's thread.
  size_t ListingThreads = 1;
  // How much work a directory must hold before handing its files to the
  // workers pays for waking them and for waiting on them at its end: in
  // files, where every WorkerReadUnit bytes read count as one file more,
  // and every WorkerCheckUnit bytes where --check decodes what it reads.
  // Waking a worker and waiting on it at a directory's end take some 60
  // microseconds on Linux, about what ten small files take the run alone;
  // with eight workers the gain outweighs that from about 30 files on.
  uint64_t FilesWorthWorkers = 32;
  // Where --check of a file the pass reports itself goes to threads: the
  // tests lower them, so that small files take that way.
  uint64_t FileWorthFrames = FileWorthFramesBytes;
  uint64_t ImageWorthFrame = ImageWorthFrameBytes;
  size_t FrameWindow = FrameWindowBytes;
  // Makes the workers' threads (thread_group.h): pthread_create in the
  // program, a stand-in that refuses in the tests.
  ThreadMaker MakeThread;
};
