#pragma once
// The facts the report is given: a listed file, and what the reading of a
// GIF file found in it. Plain values, so that any form of the report can be
// built from them.

#include <cstdint>
#include <string>

#include "report/check_facts.h"

struct ListedFile {
  std::string Name;
  uint32_t Stamp = 0;  // packed date (high 16 bits) and time (low 16 bits)
  uint64_t Size = 0;
  int64_t MTime = 0;   // the modification time, seconds since the epoch
};

// A graphic control extension's fields, for the image that follows it.
struct ControlFacts {
  bool Present = false;
  uint16_t DelayCs = 0;
  uint8_t Disposal = 0;
  int16_t TransparentIndex = -1;  // -1: no transparency
};

// Comment text kept of one comment; the rest is passed over.
constexpr size_t CommentTextLimit = 4096;

// The labels of the extensions whose contents are read.
constexpr uint8_t ControlLabel = 0xF9;
constexpr uint8_t CommentLabel = 0xFE;
constexpr uint8_t ApplicationLabel = 0xFF;
constexpr uint8_t PlainTextLabel = 0x01;

// One extension block. Label and offset are known of every one; the rest
// is read only when the report asks for block details.
struct ExtensionFacts {
  uint8_t Label = 0;
  uint64_t Offset = 0;         // of its introducer '!'
  bool Terminated = true;      // its chain ends with a 0 length in the file
  std::string Application;     // label 255: up to 11 identifier bytes
  std::string Text;            // label 254: up to CommentTextLimit bytes
  bool TextTruncated = false;
  ControlFacts Control;        // label 249
  int32_t LoopCount = -1;      // a looping application extension's count
};

// Where the fields of the header end, counted from the file's start, and
// those of an image descriptor, from the byte after its separator: a field
// whose bytes the file holds in full (HeaderBytes, DescriptorBytes below)
// is a fact of the file.
enum : unsigned {
  VersionEnd = 6,
  ScreenWidthEnd = 8,
  ScreenHeightEnd = 10,
  ScreenPackedEnd = 11,
  BackgroundEnd = 12,
  AspectEnd = 13,
};
enum : unsigned {
  LeftEnd = 2,
  TopEnd = 4,
  ImageWidthEnd = 6,
  ImageHeightEnd = 8,
  ImagePackedEnd = 9,
};

// The screen fields come from the file's header; the image fields hold the
// last image read in the file, the counts the images so far.
struct GifFacts {
  uint8_t Signature[3] = {0, 0, 0};
  uint8_t Version[3] = {0, 0, 0};
  uint16_t ScreenWidth = 0;
  uint16_t ScreenHeight = 0;
  bool GlobalMap = false;
  uint8_t BitsPerPixel = 0;
  uint8_t BackgroundIndex = 0;
  uint8_t AspectByte = 0;
  // Of the header's 13 bytes (signature, version, screen descriptor), the
  // ones the file holds: a field with a byte past the end reads as 0 and
  // is no fact of the file.
  uint8_t HeaderBytes = 0;
  uint64_t ImageCount = 0;
  uint16_t ImageLeft = 0;
  uint16_t ImageTop = 0;
  uint16_t ImageWidth = 0;
  uint16_t ImageHeight = 0;
  bool Interlaced = false;
  bool LocalMap = false;
  uint8_t LocalBits = 0;         // of the local table, when there is one
  uint8_t MinCodeSize = 0;       // the LZW minimum code size byte
  // Of the last image's descriptor (the 9 bytes after its separator), the
  // ones the file holds, and whether it holds the minimum code size byte.
  uint8_t DescriptorBytes = 0;
  bool MinCodeSizeRead = false;
  uint64_t ImageLZW = 0;
  uint64_t ImageLZWPresent = 0;  // of ImageLZW, the bytes the file holds
  uint64_t FileLZW = 0;
  ControlFacts NextControl;      // read, and not yet taken by an image
  ControlFacts ImageControl;     // the one the last image took
  int32_t LoopCount = -1;        // from the first looping extension
  bool TrailerReached = false;
  bool Truncated = false;        // the file ended inside a block
  uint64_t BytesAfterTrailer = 0;
  ImageCheck Check;              // the last image's, with --check
};
