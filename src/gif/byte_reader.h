#pragma once
// Sequential, buffered reading of one file at a time: bytes, little-endian
// words, and the passing over of sub-block data. Nothing seeks.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "gif/walk_depth.h"
#include "platform/run_io.h"

struct ByteReader {
  explicit ByteReader(RunIo& io) : Io(io) {}

  RunIo& Io;                     // reads through its services
  uint8_t* ReadBuffer = nullptr;  // ReadBufferSize bytes, ReadBufferAlign-aligned
  void* ReadBlock = nullptr;      // the services' block that holds it
  size_t ReadSize = 0;            // bytes per request (ReadsAt)
  int File = -1;                  // its handle; -1 when none is open
  // The errno of the file's open or of a read that failed, 0 while the
  // file reads: the next check point ends the file (FileNotRead).
  int Failure = 0;
  size_t Pos = 0;                 // index of the next byte, from 0
  size_t NumRead = 0;             // bytes the last refill delivered
  uint64_t TotalRead = 0;         // bytes all refills of this file delivered
  uint64_t FileSize = 0;
  // The offset in the file of ReadBuffer[0]. Past the end, where refills
  // deliver nothing, it still counts every byte read or skipped, so that
  // the bytes a cut chain lacks are told exactly.
  uint64_t BufferOffset = 0;
};

// The file being read could not be opened or read (Code, an errno): thrown
// at the reader's check point to whoever started the file, which reports
// the file as one that could not be read and goes on with the next. It is
// the file's failure, not the run's: a report that cannot be written, a
// break or memory that ran out end the run first.
struct FileNotRead {
  int Code = 0;
};

// The kernel copies a read of the page cache into a buffer that starts on
// a cache line about three times as fast as into one 16 bytes off, as a
// block of the services is (a 500 MB file read whole: 0.07 s against
// 0.22 s); on a whole page it was no faster than on a line.
constexpr size_t ReadBufferAlign = 64;

// The buffer for the whole run, and the size of its requests at the run's
// walk depth. Without memory for it the run ends as a fatal failure.
void AllocateReadBuffer(ByteReader& reader, WalkDepth depth);
void ReleaseReadBuffer(ByteReader& reader);

// Opens a listed file of the current directory, or of one held open
// (dos_services.h), and makes the first refill.
// A failed open is met at that refill, as FileNotRead.
void StartFile(ByteReader& reader, const std::string& name,
               int directory = InCurrentDirectory);
// Closes the file, if one is open.
void EndFile(ByteReader& reader);

// The next request: ReadSize bytes, or what is left of the file when that is
// less, so that a file's end costs no read that returns nothing. Ends the run
// when the user asked for a break or a failure of the run is pending (a
// report that could not be written); then throws FileNotRead where this
// read or the file's open failed.
void Refill(ByteReader& reader);

// The offset in the file of the next byte; past FileSize by as many bytes
// as have been read or skipped beyond the end.
inline uint64_t Offset(const ByteReader& reader) {
  return reader.BufferOffset + reader.Pos;
}

// Every byte of the file has been delivered or skipped.
inline bool AtEnd(const ByteReader& reader) {
  return Offset(reader) >= reader.FileSize;
}

// A read beyond the end of the file delivers 0; AtEnd is true for it.
uint8_t NextByte(ByteReader& reader);

// The next `count` bytes, when all of them lie among the bytes delivered
// and taking them makes no request, as count calls of NextByte would
// otherwise make at the request's end: where they lie, with Pos moved past
// them. Null, with nothing taken, where NextByte must take them.
inline const uint8_t* TakeDelivered(ByteReader& reader, size_t count) {
  size_t end = reader.Pos + count;
  if (end > reader.NumRead) return nullptr;
  if (end == reader.ReadSize && reader.TotalRead < reader.FileSize) {
    return nullptr;
  }
  const uint8_t* bytes = reader.ReadBuffer + reader.Pos;
  reader.Pos = end;
  return bytes;
}
uint16_t NextWord(ByteReader& reader);

// Passes over the next count bytes: within the bytes already delivered by
// moving Pos alone, otherwise a stretch of the buffer at a time with refills.
void SkipBytes(ByteReader& reader, size_t count);
