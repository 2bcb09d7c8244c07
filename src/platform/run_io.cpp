#include "platform/run_io.h"

#include <algorithm>
#include <cerrno>

#include "platform/break_flag.h"
#include "platform/end_run.h"

void WriteText(RunIo& io, std::string_view text) {
  if (io.Target == OutputChoice::Console) {
    if (io.Pending.Code == 0) io.Services.WriteConsole(text);
    return;
  }
  BufferText(io, {text});
  FlushIfFull(io);
}

namespace {

// The console's terminal, cleared of the progress line and kept from it
// for as long as the value lives; nothing where no line is shown.
struct SharedConsole {
  SharedConsole(RunIo& io, bool taken) : Share(taken ? io.Share : nullptr) {
    if (Share != nullptr) Share->Take();
  }
  ~SharedConsole() {
    if (Share != nullptr) Share->Give();
  }
  SharedConsole(const SharedConsole&) = delete;
  SharedConsole& operator=(const SharedConsole&) = delete;

  ConsoleShare* Share;
};

// The room is always there: a flush empties the buffer, or the failure
// that stops it becomes pending.
void HoldInRoom(RunIo& io, std::string_view text) {
  std::string& buffer = io.ReportBuffer;
  while (!text.empty() && io.Pending.Code == 0) {
    if (buffer.size() >= buffer.capacity()) FlushReport(io);
    size_t step = std::min(text.size(), buffer.capacity() - buffer.size());
    buffer.append(text.substr(0, step));
    text.remove_prefix(step);
  }
}

// Where the text put in the buffer leaves the report's last line.
void FollowLine(RunIo& io, std::initializer_list<std::string_view> pieces) {
  for (std::string_view piece : pieces) {
    if (!piece.empty()) io.LineOpen = piece.back() != '\n';
  }
}

}  // namespace

bool BufferText(RunIo& io, std::initializer_list<std::string_view> pieces) {
  CheckBreak();
  if (io.Pending.Code != 0) return false;
  std::string& buffer = io.ReportBuffer;
  if (io.Wait != ReportWait::UntilBreak) {
    for (std::string_view piece : pieces) HoldInRoom(io, piece);
    FollowLine(io, pieces);
    return true;
  }
  const size_t before = buffer.size();
  size_t size = before;
  for (std::string_view piece : pieces) size += piece.size();
  if (io.Target == OutputChoice::Held && size > HeldReportLimit) {
    SetIoError(io, EFBIG, "held report");
    return false;
  }
  // Asked only to grow: a smaller request may let the buffer go.
  if (size > buffer.capacity()) buffer.reserve(size);
  for (std::string_view piece : pieces) buffer.append(piece);
  io.Buffered += size - before;
  FollowLine(io, pieces);
  return true;
}

void FlushIfFull(RunIo& io) {
  if (io.Target == OutputChoice::Held) return;
  if (io.ReportBuffer.size() >= ReportBufferLimit) FlushReport(io);
}

void WriteLineEnd(RunIo& io) { WriteText(io, "\n"); }

// The services write all they are given or stop with a failure or a break,
// so one call settles the buffer. Text accepted before a failure became
// pending is still written: the report keeps everything that came before it.
void FlushReport(RunIo& io) {
  std::string& buffer = io.ReportBuffer;
  if (buffer.empty() || io.Target == OutputChoice::Held) return;
  size_t written = 0;
  int code = 0;
  {
    SharedConsole console(io, io.ShareReport);
    code = io.Services.WriteReport(buffer.data(), buffer.size(), written,
                                   io.Wait);
  }
  if (code == EINTR && io.Wait == ReportWait::UntilBreak) {
    // Keep the rest for the termination handler's flush.
    buffer.erase(0, written);
    CheckBreak();
    return;
  }
  if (code != 0) SetIoError(io, code, "standard output");
  buffer.clear();
}

void WriteConsoleNote(RunIo& io, std::string_view text) {
  if (io.Target == OutputChoice::ReportOut) FlushReport(io);
  std::string line = "trovik: ";
  line.append(text);
  line.push_back('\n');
  SharedConsole console(io, true);
  io.Services.WriteConsole(line);
}

// The first failure is the one told: whatever fails after it, such as the
// way back after the output failed, is a consequence or comes too late.
void SetIoError(RunIo& io, int code, std::string_view name) {
  if (io.Pending.Code != 0) return;
  io.Pending.Code = code;
  io.Pending.Name.assign(name);
}

void ForeseeHeldReport(RunIo& io, size_t kept, uint64_t done, uint64_t size) {
  const size_t made = io.ReportBuffer.size() + kept;
  // Its length at the file's end, at the rate of the part done.
  double whole = static_cast<double>(made);
  if (done > 0 && done < size) {
    whole = whole * static_cast<double>(size) / static_cast<double>(done);
  }
  if (made >= HeldReportOutlook && whole > static_cast<double>(HeldReportLimit)) {
    SetIoError(io, EFBIG, "held report");
  }
  CheckIoError(io);
}

void CheckIoError(RunIo& io) {
  if (io.Pending.Code != 0) EndRunFatal(io.Pending);
  if (io.Abandoned != nullptr && io.Abandoned->load(std::memory_order_relaxed)) {
    EndRun(StatusBreak);
  }
}
