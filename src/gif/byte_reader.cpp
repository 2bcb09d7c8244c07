#include "gif/byte_reader.h"

#include <algorithm>

#include "platform/break_flag.h"
#include "platform/platform.h"
#include "run/run_context.h"
#include "scan/file_list.h"

void Refill(RunContext& run) {
  ByteReader& reader = run.Reader;
  size_t request = reader.ReadSize;
  if (reader.TotalRead >= reader.FileSize) {
    request = 0;
  } else if (reader.FileSize - reader.TotalRead < request) {
    request = static_cast<size_t>(reader.FileSize - reader.TotalRead);
  }
  size_t got = 0;
  // A file that failed to open has no handle; its failure is still pending
  // and ends the run below.
  if (reader.File >= 0 && request > 0) {
    int code = run.Dos.Services.ReadFile(reader.File, reader.ReadBuffer,
                                         request, got);
    if (code != 0) SetIoError(run.Dos, code, run.Pass.Current->Name);
  }
  CheckBreak();
  CheckIoError(run.Dos);
  reader.Pos = 0;
  reader.NumRead = got;
  reader.TotalRead += got;
  // A short read is the end of the file: one that shrank since it was
  // opened ends here, so AtEnd holds for whatever is read after it.
  if (got < request && reader.TotalRead < reader.FileSize) {
    reader.FileSize = reader.TotalRead;
  }
}

uint8_t NextByte(RunContext& run) {
  ByteReader& reader = run.Reader;
  if (reader.Pos >= reader.ReadSize) Refill(run);
  // Past the bytes delivered lie those of an earlier request, maybe of
  // another file: beyond the end every byte reads as 0.
  uint8_t byte = reader.Pos < reader.NumRead ? reader.ReadBuffer[reader.Pos] : 0;
  ++reader.Pos;
  // A file that shrank after its size was taken, to a whole number of
  // requests, shows its end only to the next request. Making that request
  // now, rather than at the next byte, lets AtEnd hold right after the last
  // byte, so that the walk does not take that byte for a block.
  if (reader.Pos == reader.ReadSize && reader.TotalRead < reader.FileSize) {
    Refill(run);
  }
  return byte;
}

uint16_t NextWord(RunContext& run) {
  uint16_t low = NextByte(run);
  uint16_t high = NextByte(run);
  return static_cast<uint16_t>(low | high << 8);
}

void SkipBytes(RunContext& run, size_t count) {
  ByteReader& reader = run.Reader;
  if (reader.Pos + count <= reader.NumRead) {
    reader.Pos += count;
    return;
  }
  // As count calls of NextByte would, a stretch of the buffer at a time.
  while (count > 0) {
    if (reader.Pos >= reader.ReadSize) Refill(run);
    size_t step = std::min(count, reader.ReadSize - reader.Pos);
    reader.Pos += step;
    count -= step;
  }
}
