#pragma once
// The progress line on the console's terminal: a thread of its own looks
// at the run's counters (progress_counters.h) every ProgressInterval and
// rewrites the line in place where it changed. It never waits for the run
// (a look that finds the run writing the console is skipped), and the run
// never waits for it, but for the length of one write of the line where
// the run writes the console itself (platform/console_share.h). Every
// system call it makes goes through the services.

#include <array>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>

#include "platform/console_share.h"
#include "platform/dos_services.h"
#include "progress/progress_counters.h"
#include "threads/thread_group.h"

// Milliseconds between two looks, and so between two writes of the line:
// ten a second at most, fast enough to look alive.
constexpr uint64_t ProgressInterval = 100;
// A run that ends sooner shows no line at all, rather than a flash of one.
constexpr uint64_t ProgressDelay = 500;
// The rate is that of the bytes read over the last this many looks: a few
// seconds, long enough to be steady, short enough to follow a change.
constexpr size_t RateLooks = 30;
// Where the terminal does not tell its width.
constexpr size_t ProgressDefaultColumns = 80;

class ProgressMeter : public ConsoleShare {
 public:
  ProgressMeter(DosServices& services, const ProgressCounters& counters)
      : Services(services), Counters(counters) {}
  ~ProgressMeter() { Stop(); }
  ProgressMeter(const ProgressMeter&) = delete;
  ProgressMeter& operator=(const ProgressMeter&) = delete;

  // Starts the looks on a thread of `make`'s; `check` shows the files
  // with errors. False where memory or the thread was refused: the run
  // then goes on without the line.
  bool Start(bool check, const ThreadMaker& make);
  // Ends the looks and clears the line; once it returns, the meter writes
  // nothing more.
  void Stop();

  // What the thread does, for a test to do it with a clock of its own:
  // Prepare at the run's start, then a look at each `now`.
  bool Prepare(bool check, uint64_t now);
  void Look(uint64_t now);

  // The run's writes of the console (console_share.h).
  void Take() override;
  void Give() override;

 private:
  struct Sample {
    uint64_t Time = 0;
    uint64_t Bytes = 0;
  };
  static void Looks(void* meter, size_t);
  uint64_t RateAt(uint64_t now, uint64_t bytes);
  void Clear();  // with Share held

  DosServices& Services;
  const ProgressCounters& Counters;
  bool Check = false;
  uint64_t Begin = 0;
  // The looks' samples of the bytes read, a ring.
  std::array<Sample, RateLooks> Samples{};
  size_t SampleCount = 0;
  size_t NextSample = 0;
  // The kept path, and the one a look reads into; the lines shown and
  // made, and the write: room reserved by Prepare, so that a look asks
  // for no memory.
  std::string Path;
  bool PathCut = false;
  std::string ReadPath;
  std::string Shown;
  std::string Made;
  std::string Output;
  // Held around every write of the line and around the run's own writes
  // of the console. Whether the line stands on the terminal, how many
  // columns it fills, and when it was written last.
  std::mutex Share;
  bool Standing = false;
  bool Stopped = false;
  size_t ShownColumns = 0;
  uint64_t LastWrite = 0;
  // The thread's sleep between looks, and its end.
  std::mutex WakeLock;
  std::condition_variable Wake;
  bool Stopping = false;
  ThreadGroup Thread;
};
