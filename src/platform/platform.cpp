#include "platform/platform.h"

#include <cerrno>

#include "platform/break_flag.h"
#include "platform/end_run.h"

void WriteText(Platform& platform, std::string_view text) {
  if (platform.Output == OutputChoice::Console) {
    if (platform.Pending.Code == 0) platform.Services.WriteConsole(text);
    return;
  }
  CheckBreak();
  if (platform.Pending.Code != 0) return;
  platform.ReportBuffer.append(text);
  if (platform.ReportBuffer.size() >= ReportBufferLimit) FlushReport(platform);
}

void WriteLineEnd(Platform& platform) { WriteText(platform, "\n"); }

// The services write all they are given or stop with a failure or a break,
// so one call settles the buffer. Text accepted before a failure became
// pending is still written: the report keeps everything that came before it.
void FlushReport(Platform& platform, bool stopOnBreak) {
  std::string& buffer = platform.ReportBuffer;
  if (buffer.empty()) return;
  size_t written = 0;
  int code = platform.Services.WriteReport(buffer.data(), buffer.size(),
                                           written, stopOnBreak);
  if (code == EINTR && stopOnBreak) {
    // Keep the rest for the termination handler's flush.
    buffer.erase(0, written);
    CheckBreak();
    return;
  }
  if (code != 0) SetIoError(platform, code, "standard output");
  buffer.clear();
}

void WriteConsoleNote(Platform& platform, std::string_view text) {
  if (platform.Output == OutputChoice::ReportOut) FlushReport(platform);
  std::string line = "trovik: ";
  line.append(text);
  line.push_back('\n');
  platform.Services.WriteConsole(line);
}

void SetIoError(Platform& platform, int code, std::string_view name) {
  platform.Pending.Code = code;
  platform.Pending.Name.assign(name);
}

void CheckIoError(Platform& platform) {
  if (platform.Pending.Code != 0) EndRunFatal(platform.Pending);
}
