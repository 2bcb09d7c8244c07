#include "platform/platform.h"

#include <cerrno>

#include "platform/break_flag.h"
#include "run/end_run.h"

namespace {

// Large enough that a report costs few system calls, small enough that a
// terminal sees it move.
constexpr size_t ReportBufferLimit = 64 * 1024;

}  // namespace

void WriteText(Platform& dos, std::string_view text) {
  if (dos.Output == OutputChoice::Console) {
    if (dos.Pending.Code == 0) dos.Services.WriteConsole(text);
    return;
  }
  CheckBreak();
  if (dos.Pending.Code != 0) return;
  dos.ReportBuffer.append(text);
  if (dos.ReportBuffer.size() >= ReportBufferLimit) FlushReport(dos);
}

void WriteLineEnd(Platform& dos) { WriteText(dos, "\n"); }

void FlushReport(Platform& dos, bool stopOnBreak) {
  std::string& buffer = dos.ReportBuffer;
  size_t done = 0;
  // Text accepted before a failure became pending is still written: the
  // report keeps everything that came before the failure.
  while (done < buffer.size()) {
    size_t written = 0;
    int code = dos.Services.WriteReport(buffer.data() + done,
                                        buffer.size() - done, written,
                                        stopOnBreak);
    done += written;
    if (code == EINTR && stopOnBreak) {
      // Keep the rest for the termination handler's flush.
      buffer.erase(0, done);
      CheckBreak();
      return;
    }
    if (code != 0) {
      SetIoError(dos, code, "standard output");
      break;
    }
  }
  buffer.clear();
}

void WriteConsoleNote(Platform& dos, std::string_view text) {
  if (dos.Output == OutputChoice::ReportOut) FlushReport(dos);
  std::string line = "trovik: ";
  line.append(text);
  line.push_back('\n');
  dos.Services.WriteConsole(line);
}

void SetIoError(Platform& dos, int code, std::string_view name) {
  dos.Pending.Code = code;
  dos.Pending.Name.assign(name);
}

int TakeIoError(Platform& dos) {
  int code = dos.Pending.Code;
  dos.Pending = PendingIoError{};
  return code;
}

void CheckIoError(Platform& dos) {
  if (dos.Pending.Code != 0) EndRunFatal(dos.Pending);
}
