#pragma once
// The facts the report is given: a listed file, and what the reading of a
// GIF file found in it. Plain values, so that any form of the report can be
// built from them.

#include <cstdint>
#include <string>

struct ListedFile {
  std::string Name;
  uint32_t Stamp = 0;  // packed date (high 16 bits) and time (low 16 bits)
  uint64_t Size = 0;
};

// The screen fields come from the file's header; the image fields hold the
// last image read in the file, the counts the images so far.
struct GifFacts {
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
