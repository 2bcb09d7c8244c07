#pragma once
// Each image's LZW data in a GIF file held in memory, found by a parse of
// its own (no part of the program's walk), and the checker run over it in
// the ways a caller may feed it.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "gif/lzw_check.h"

struct DataBlock {
  uint64_t Offset = 0;  // of its first data byte
  size_t Length = 0;    // as its length byte says
  size_t Present = 0;   // of those, inside the file
};

struct ImageData {
  unsigned Width = 0;
  unsigned Height = 0;
  unsigned ColourCount = 0;  // of the table in force; 0: none
  uint8_t MinCodeSize = 0;
  uint64_t MinCodeSizeOffset = 0;
  std::vector<DataBlock> Blocks;
  bool CutByEndOfFile = false;  // no 0 length byte before the end
};

// The images up to the trailer, a byte that starts no block, or the end of
// the file; an image whose descriptor, colour table or minimum code size
// the end of the file cuts is not among them.
std::vector<ImageData> ImagesIn(const std::string& file);

enum class FeedMode {
  PerSubBlock,  // every data byte present, one call per sub-block
  WholeBlocks,  // a sub-block cut by the end of the file left out, as giflib reads
  BytePieces,   // every data byte present, one call per byte
};

const LzwResult& CheckImage(LzwCheck& check, const std::string& file,
                            const ImageData& image, FeedMode mode);

// What a result says, on one line, for a test's message.
std::string Describe(const LzwResult& result);
