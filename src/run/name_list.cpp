#include "run/name_list.h"

#include <utility>

#include "platform/break_flag.h"

NameList::NameList(RunIo& io, std::string path, char separator)
    : Io(io), Path(std::move(path)), Separator(separator) {}

NameList::~NameList() {
  if (Handle >= 0) Io.Services.CloseList(Handle);
}

int NameList::Open() { return Io.Services.OpenList(Path, Handle); }

std::string NameList::Shown() const {
  return Path == "-" ? "standard input" : Path;
}

// What was taken goes before the next read, so the buffer holds one name
// at most beside the chunk.
bool NameList::ReadChunk() {
  Buffer.erase(0, Start);
  Start = 0;
  const size_t held = Buffer.size();
  Buffer.resize(held + ListChunk);
  size_t got = 0;
  int code = Io.Services.ReadList(Handle, &Buffer[held], ListChunk, got);
  Buffer.resize(held + got);
  if (code != 0) {
    SetIoError(Io, code, Shown());
    // Check point of the list: the rest of it cannot be had.
    CheckIoError(Io);
  }
  // A read that a break cut short gives nothing; the break ends the run.
  CheckBreak();
  return got > 0;
}

bool NameList::Next(std::string& name) {
  for (;;) {
    const size_t end = Buffer.find(Separator, Start);
    if (end != std::string::npos) {
      name.assign(Buffer, Start, end - Start);
      Start = end + 1;
      if (!name.empty()) return true;
      continue;
    }
    if (!Ended && ReadChunk()) continue;
    Ended = true;
    // The last name need not be ended.
    name.assign(Buffer, Start, std::string::npos);
    Start = Buffer.size();
    return !name.empty();
  }
}
