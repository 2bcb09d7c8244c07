#include "progress/progress_meter.h"

#include <chrono>
#include <new>
#include <utility>

#include "progress/progress_line.h"

bool ProgressMeter::Prepare(bool check, uint64_t now) {
  try {
    Path.reserve(ProgressPathRoom);
    ReadPath.reserve(ProgressPathRoom);
    Shown.reserve(ProgressLineRoom);
    Made.reserve(ProgressLineRoom);
    Output.reserve(ProgressLineRoom + ProgressWidthLimit + 2);
  } catch (const std::bad_alloc&) {
    return false;
  }
  Check = check;
  Begin = now;
  LastWrite = now;
  Samples[0] = Sample{now, 0};
  SampleCount = 1;
  NextSample = 1;
  return true;
}

bool ProgressMeter::Start(bool check, const ThreadMaker& make) {
  if (!Prepare(check, Services.SteadyMilliseconds())) return false;
  try {
    return Thread.Start(make, SmallStackSize, 1, Looks, this) == 1;
  } catch (const std::bad_alloc&) {
    return false;
  }
}

void ProgressMeter::Stop() {
  {
    std::lock_guard<std::mutex> hold(WakeLock);
    Stopping = true;
  }
  Wake.notify_all();
  Thread.Join();
  std::lock_guard<std::mutex> hold(Share);
  if (Standing) Clear();
  Stopped = true;
}

// Memory the services' console asks for may run out; the look is then
// left out, and the next one tries again.
void ProgressMeter::Looks(void* context, size_t) {
  ProgressMeter& meter = *static_cast<ProgressMeter*>(context);
  std::unique_lock<std::mutex> hold(meter.WakeLock);
  while (!meter.Stopping) {
    meter.Wake.wait_for(hold, std::chrono::milliseconds(ProgressInterval));
    if (meter.Stopping) break;
    hold.unlock();
    try {
      meter.Look(meter.Services.SteadyMilliseconds());
    } catch (const std::bad_alloc&) {
    }
    hold.lock();
  }
}

// The bytes a second from the oldest sample kept to this one.
uint64_t ProgressMeter::RateAt(uint64_t now, uint64_t bytes) {
  const size_t oldest = SampleCount < RateLooks ? 0 : NextSample;
  const Sample first = Samples[oldest];
  Samples[NextSample] = Sample{now, bytes};
  NextSample = (NextSample + 1) % RateLooks;
  if (SampleCount < RateLooks) ++SampleCount;
  if (now <= first.Time || bytes < first.Bytes) return 0;
  return (bytes - first.Bytes) * 1000 / (now - first.Time);
}

void ProgressMeter::Look(uint64_t now) {
  const ProgressFigures figures = Counters.Figures();
  bool cut = false;
  if (Counters.Directory(ReadPath, cut)) {
    std::swap(Path, ReadPath);
    PathCut = cut;
  }
  const uint64_t rate = RateAt(now, figures.Bytes);
  if (now - Begin < ProgressDelay) return;
  size_t columns = Services.ConsoleColumns();
  if (columns == 0) columns = ProgressDefaultColumns;
  // The last column is left free: a terminal that wraps as soon as it is
  // written would otherwise move the line down.
  const ProgressView view{figures, Check, rate, Path, PathCut};
  const size_t width = MakeProgressLine(view, columns - 1, Made);
  std::unique_lock<std::mutex> hold(Share, std::try_to_lock);
  if (!hold.owns_lock() || Stopped || width == 0) return;
  if (now - LastWrite < ProgressInterval) return;
  if (Standing && Made == Shown) return;
  Output.assign("\r");
  Output.append(Made);
  // What is left of a longer line before it goes blank.
  if (Standing && ShownColumns > width) Output.append(ShownColumns - width, ' ');
  Services.WriteConsole(Output);
  std::swap(Shown, Made);
  Standing = true;
  ShownColumns = width;
  LastWrite = now;
}

void ProgressMeter::Clear() {
  Output.assign("\r");
  Output.append(ShownColumns, ' ');
  Output.push_back('\r');
  Services.WriteConsole(Output);
  Standing = false;
}

void ProgressMeter::Take() {
  Share.lock();
  if (Standing) Clear();
}

void ProgressMeter::Give() { Share.unlock(); }
