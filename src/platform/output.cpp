#include "platform/output.h"

#include <algorithm>
#include <cerrno>

#include "platform/break_flag.h"
#include "platform/end_run.h"

void WriteText(Output& out, std::string_view text) {
  if (out.Target == OutputChoice::Console) {
    if (out.Pending.Code == 0) out.Services.WriteConsole(text);
    return;
  }
  HoldText(out, {text});
  FlushIfFull(out);
}

namespace {

// The room is always there: a flush empties the buffer, or the failure
// that stops it becomes pending.
void HoldInRoom(Output& out, std::string_view text) {
  std::string& buffer = out.ReportBuffer;
  while (!text.empty() && out.Pending.Code == 0) {
    if (buffer.size() >= buffer.capacity()) FlushReport(out);
    size_t step = std::min(text.size(), buffer.capacity() - buffer.size());
    buffer.append(text.substr(0, step));
    text.remove_prefix(step);
  }
}

}  // namespace

bool HoldText(Output& out, std::initializer_list<std::string_view> pieces) {
  CheckBreak();
  if (out.Pending.Code != 0) return false;
  std::string& buffer = out.ReportBuffer;
  if (out.Wait != ReportWait::UntilBreak) {
    for (std::string_view piece : pieces) HoldInRoom(out, piece);
    return true;
  }
  size_t size = buffer.size();
  for (std::string_view piece : pieces) size += piece.size();
  if (out.Target == OutputChoice::Held && size > HeldReportLimit) {
    SetIoError(out, EFBIG, "held report");
    return false;
  }
  // Asked only to grow: a smaller request may let the buffer go.
  if (size > buffer.capacity()) buffer.reserve(size);
  for (std::string_view piece : pieces) buffer.append(piece);
  return true;
}

void FlushIfFull(Output& out) {
  if (out.Target == OutputChoice::Held) return;
  if (out.ReportBuffer.size() >= ReportBufferLimit) FlushReport(out);
}

void WriteLineEnd(Output& out) { WriteText(out, "\n"); }

// The services write all they are given or stop with a failure or a break,
// so one call settles the buffer. Text accepted before a failure became
// pending is still written: the report keeps everything that came before it.
void FlushReport(Output& out) {
  std::string& buffer = out.ReportBuffer;
  if (buffer.empty() || out.Target == OutputChoice::Held) return;
  size_t written = 0;
  int code = out.Services.WriteReport(buffer.data(), buffer.size(), written,
                                      out.Wait);
  if (code == EINTR && out.Wait == ReportWait::UntilBreak) {
    // Keep the rest for the termination handler's flush.
    buffer.erase(0, written);
    CheckBreak();
    return;
  }
  if (code != 0) SetIoError(out, code, "standard output");
  buffer.clear();
}

void WriteConsoleNote(Output& out, std::string_view text) {
  if (out.Target == OutputChoice::ReportOut) FlushReport(out);
  std::string line = "trovik: ";
  line.append(text);
  line.push_back('\n');
  out.Services.WriteConsole(line);
}

// The first failure is the one told: whatever fails after it, such as the
// way back after the output failed, is a consequence or comes too late.
void SetIoError(Output& out, int code, std::string_view name) {
  if (out.Pending.Code != 0) return;
  out.Pending.Code = code;
  out.Pending.Name.assign(name);
}

void CheckIoError(Output& out) {
  if (out.Pending.Code != 0) EndRunFatal(out.Pending);
  if (out.Abandoned != nullptr && out.Abandoned->load(std::memory_order_relaxed)) {
    EndRun(StatusBreak);
  }
}
