#pragma once
// The GIF records the report needs, and what the readers found in them.

#include <cstdint>

struct RunContext;

// The screen fields come from the header of every file read; the image and
// count fields start afresh with each GIF file (ScanFile) and hold the last
// image read in it.
struct ScanState {
  uint8_t Signature[3] = {0, 0, 0};
  uint16_t ScreenWidth = 0;
  uint16_t ScreenHeight = 0;
  bool GlobalMap = false;
  uint8_t BitsPerPixel = 0;
  uint64_t ImageCount = 0;
  uint16_t ImageLeft = 0;
  uint16_t ImageTop = 0;
  uint16_t ImageWidth = 0;
  uint16_t ImageHeight = 0;
  bool Interlaced = false;
  bool LocalMap = false;
  uint64_t ImageLZW = 0;
  uint64_t FileLZW = 0;
};

// Each reader starts where its record starts; the introducers '!' and ','
// are the walk's. None of them tests the data: a file is what IsGif says.

// Signature, version, logical screen descriptor and global colour table,
// read from every listed file; the bytes a short file lacks read as 0.
void ReadHeader(RunContext& run);
bool IsGif(const ScanState& scan);
// Leaves the stream at the LZW minimum code size.
void ReadImageDescriptor(RunContext& run);
// The sum of the length bytes of a chain, up to its 0 length byte or the
// end of the file (a cut sub-block counts in full).
uint64_t SkipSubBlocks(RunContext& run);
// Function code, chain, then the note.
void SkipExtension(RunContext& run);
void ReportExtension(RunContext& run, uint8_t functionCode);
