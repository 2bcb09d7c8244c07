#include "gif/byte_reader.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>

#include "platform/break_flag.h"
#include "platform/end_run.h"

void AllocateReadBuffer(ByteReader& reader, WalkDepth depth) {
  void* block = reader.Io.Services.Allocate(ReadBufferSize + ReadBufferAlign);
  if (block == nullptr) EndRunFatal(PendingIoError{ENOMEM, "read buffer"});
  reader.ReadBlock = block;
  const uintptr_t at = reinterpret_cast<uintptr_t>(block);
  const uintptr_t aligned = (at + ReadBufferAlign - 1) & ~uintptr_t{ReadBufferAlign - 1};
  reader.ReadBuffer = static_cast<uint8_t*>(block) + (aligned - at);
  reader.ReadSize = ReadsAt(depth).Request;
}

void ReleaseReadBuffer(ByteReader& reader) {
  reader.Io.Services.Release(reader.ReadBlock);
  reader.ReadBlock = nullptr;
  reader.ReadBuffer = nullptr;
}

// A failed open waits for the first refill, so that a break or a failure
// of the run comes before it, as at any request.
void StartFile(ByteReader& reader, const std::string& name, int directory) {
  reader.File = -1;
  reader.Failure = 0;
  reader.TotalRead = 0;
  reader.FileSize = 0;
  reader.BufferOffset = 0;
  reader.Pos = 0;
  int handle = -1;
  uint64_t size = 0;
  int code = reader.Io.Services.OpenFileIn(directory, name, handle, size);
  if (code != 0) {
    reader.Failure = code;
  } else {
    reader.File = handle;
    reader.FileSize = size;
  }
  Refill(reader);
}

void EndFile(ByteReader& reader) {
  if (reader.File < 0) return;
  reader.Io.Services.CloseFile(reader.File);
  reader.File = -1;
}

void Refill(ByteReader& reader) {
  size_t request = reader.ReadSize;
  if (reader.TotalRead >= reader.FileSize) {
    request = 0;
  } else if (reader.FileSize - reader.TotalRead < request) {
    request = static_cast<size_t>(reader.FileSize - reader.TotalRead);
  }
  size_t got = 0;
  // A file that failed to open has no handle; its failure ends it below.
  if (reader.File >= 0 && request > 0) {
    reader.Failure = reader.Io.Services.ReadFile(reader.File, reader.ReadBuffer,
                                                 request, got);
  }
  // Check point of every request: a break or a report that could not be
  // written ends the run, and this read's failure or the open's the file,
  // before its bytes.
  CheckBreak();
  CheckIoError(reader.Io);
  if (reader.Failure != 0) throw FileNotRead{reader.Failure};
  reader.BufferOffset += reader.Pos;
  reader.Pos = 0;
  reader.NumRead = got;
  reader.TotalRead += got;
  // A short read is the end of the file: one that shrank since it was
  // opened ends here, so AtEnd holds for whatever is read after it.
  if (got < request && reader.TotalRead < reader.FileSize) {
    reader.FileSize = reader.TotalRead;
  }
}

uint8_t NextByte(ByteReader& reader) {
  if (reader.Pos >= reader.ReadSize) Refill(reader);
  // Past the bytes delivered lie those of an earlier request, maybe of
  // another file: beyond the end every byte reads as 0.
  uint8_t byte = reader.Pos < reader.NumRead ? reader.ReadBuffer[reader.Pos] : 0;
  ++reader.Pos;
  // A file that shrank after its size was taken, to a whole number of
  // requests, shows its end only to the next request. Making that request
  // now, rather than at the next byte, lets AtEnd hold right after the last
  // byte, so that the walk does not take that byte for a block.
  if (reader.Pos == reader.ReadSize && reader.TotalRead < reader.FileSize) {
    Refill(reader);
  }
  return byte;
}

uint16_t NextWord(ByteReader& reader) {
  uint16_t low = NextByte(reader);
  uint16_t high = NextByte(reader);
  return static_cast<uint16_t>(low | high << 8);
}

void SkipBytes(ByteReader& reader, size_t count) {
  if (reader.Pos + count <= reader.NumRead) {
    reader.Pos += count;
    return;
  }
  // As count calls of NextByte would, a stretch of the buffer at a time.
  while (count > 0) {
    if (reader.Pos >= reader.ReadSize) Refill(reader);
    size_t step = std::min(count, reader.ReadSize - reader.Pos);
    reader.Pos += step;
    count -= step;
  }
}
