#include "platform/output.h"

#include <cerrno>

#include "platform/break_flag.h"
#include "platform/end_run.h"

void WriteText(Output& out, std::string_view text) {
  if (out.Target == OutputChoice::Console) {
    if (out.Pending.Code == 0) out.Services.WriteConsole(text);
    return;
  }
  HoldText(out, text);
  FlushIfFull(out);
}

bool HoldText(Output& out, std::string_view text) {
  CheckBreak();
  if (out.Pending.Code != 0) return false;
  out.ReportBuffer.append(text);
  return true;
}

void FlushIfFull(Output& out) {
  if (out.ReportBuffer.size() >= ReportBufferLimit) FlushReport(out);
}

void WriteLineEnd(Output& out) { WriteText(out, "\n"); }

// The services write all they are given or stop with a failure or a break,
// so one call settles the buffer. Text accepted before a failure became
// pending is still written: the report keeps everything that came before it.
void FlushReport(Output& out) {
  std::string& buffer = out.ReportBuffer;
  if (buffer.empty()) return;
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

void SetIoError(Output& out, int code, std::string_view name) {
  out.Pending.Code = code;
  out.Pending.Name.assign(name);
}

void CheckIoError(Output& out) {
  if (out.Pending.Code != 0) EndRunFatal(out.Pending);
}
