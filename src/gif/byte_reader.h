#pragma once
// Sequential, buffered reading of the one open file: bytes, little-endian
// words, and the passing over of sub-block data. Nothing seeks.

#include <cstddef>
#include <cstdint>

struct RunContext;

struct ByteReader {
  uint8_t* ReadBuffer = nullptr;  // ReadBufferSize bytes, owned by the run
  int File = -1;                  // the current file's handle
  size_t ReadSize = 0;            // bytes per request
  size_t Pos = 0;                 // index of the next byte, from 0
  size_t NumRead = 0;             // bytes the last refill delivered
  uint64_t TotalRead = 0;         // bytes all refills of this file delivered
  uint64_t FileSize = 0;
};

// The next request: ReadSize bytes, or what is left of the file when that is
// less, so that a file's end costs no read that returns nothing. Ends the run
// when a failure is pending afterwards (this read's, the file's open, or an
// earlier one) or the user asked for a break.
void Refill(RunContext& run);

// Every byte of the file has been delivered or skipped.
inline bool AtEnd(const ByteReader& reader) {
  return reader.TotalRead - reader.NumRead + reader.Pos >= reader.FileSize;
}

// A read beyond the end of the file delivers 0; AtEnd is true for it.
uint8_t NextByte(RunContext& run);
uint16_t NextWord(RunContext& run);

// Passes over the next count bytes: within the bytes already delivered by
// moving Pos alone, otherwise a stretch of the buffer at a time with refills.
void SkipBytes(RunContext& run, size_t count);
