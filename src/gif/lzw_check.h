#pragma once
// Checks one image's LZW code stream without drawing it: per table entry
// it keeps the length of the entry's string and its first index, never the
// pixels, so a pixel count is a sum of lengths and an index check a
// maximum. The memory is the table of 4,096 entries and a few counters,
// the same for every image of every file.
//
// Contract with the caller (the walk over an image's sub-blocks):
//   StartLzwCheck   once per image, with the LZW minimum code size byte;
//   FeedLzwCheck    for each stretch of data bytes in the order of the file,
//                   typically once per sub-block with its data bytes alone
//                   (not the length bytes); a stretch may be any length,
//                   one byte or many sub-blocks' worth of contiguous data,
//                   and codes may span stretches. The bytes are only read
//                   during the call; nothing is kept or copied.
//   FinishLzwCheck  once the chain has ended (its 0 length byte, or the end
//                   of the file), giving the result.
// Each stretch comes with the file offset of its first byte so that every
// finding names the byte where it shows; a stretch of 0 bytes only says
// where the data now ends (a sub-block whose bytes the end of the file
// took). After the end code or an error the rest is only counted, so
// feeding on costs nearly nothing.
//
// How the stream is read (as giflib and the browsers' decoders read it):
// - codes are LSB first, minimum code size + 1 bits wide after a clear code
//   and at the start; after each code other than a clear or the end code,
//   once the next free entry reaches 2^width the width grows by one, up to
//   12 bits;
// - a stream need not start with a clear code: the start is read as if one
//   had come;
// - the first code after a clear code (or at the start) adds no entry; a
//   literal there is fine, any code above the end code is beyond the table;
// - a code equal to the next free entry is the KwKwK case: the previous
//   string plus its own first index; valid whenever there is a previous code;
// - a code above the next free entry stops decoding (an error; a warning once
//   every pixel has come, since decoders stop drawing there);
// - a full table (4,096 entries) without a clear code is used on unchanged:
//   no entry is added and the width stays 12 bits (the deferred clear);
// - bits left at the end of the data that do not make a whole code are
//   padding;
// - minimum code sizes 0 to 11 are decoded (2 to 8 without remark); from 12
//   on the first code would need 13 bits, and nothing is decoded.

#include <cstddef>
#include <cstdint>

constexpr unsigned LzwMaxCodes = 4096;
constexpr unsigned LzwMaxFindings = 6;

enum class LzwSeverity : uint8_t { Error, Warning };

// What Count holds is given per kind.
enum class LzwFindingKind : uint8_t {
  // Errors: the image does not decode as a whole.
  CodeBeyondTable,      // the code (a warning once every pixel came)
  PixelsMissing,        // pixels missing when the data or an end code ended it
  MinCodeSizeUnusable,  // the minimum code size (12 and above)
  DataCutByEndOfFile,   // pixels missing when the file ended inside the data
  // Warnings.
  NoEndCode,            // 0; every pixel came, the data ended without it
  BytesAfterEndCode,    // data bytes after the byte holding the end code
  PixelsSuperfluous,    // pixels decoded beyond width x height
  ColourIndexBeyondTable,  // the largest index among the image's pixels
  MinCodeSizeUnusual,   // the minimum code size (0, 1, 9 to 11)
};

struct LzwFinding {
  LzwFindingKind Kind = LzwFindingKind::PixelsMissing;
  LzwSeverity Severity = LzwSeverity::Error;
  uint64_t Offset = 0;  // the file offset of the byte where it shows
  uint64_t Count = 0;
};

struct LzwResult {
  uint64_t Pixels = 0;    // decoded, superfluous ones included
  uint64_t Expected = 0;  // width x height
  bool EndCode = false;
  uint64_t EndCodeOffset = 0;  // the byte holding the end code's last bit
  uint64_t BytesAfterEndCode = 0;
  // Over the codes that began before every pixel had come; meaningful when
  // Pixels > 0.
  uint16_t LargestIndex = 0;
  bool Failed = false;  // an error among the findings
  unsigned FindingCount = 0;
  LzwFinding Findings[LzwMaxFindings];  // in the order of their offsets
};

// One table entry: the length of the entry's string in the low 16 bits,
// its first index in the high 16. The entry a code adds is the previous
// code's entry plus 1: one more index, the same first one. The largest
// index needs no place in the table: every index of a string came first as
// the first index of an earlier code, so the largest index of an image is
// the largest first index among its codes.
using LzwEntry = uint32_t;

enum class LzwState : uint8_t { Decoding, Ended, Stopped };

// The checker of one image at a time; reused from image to image without
// any allocation. Fields are the functions' own.
struct LzwCheck {
  // One entry more than codes: the slot past the end takes the writes of a
  // full table, so that adding an entry needs no test. Set once, so that
  // the entry of a code not yet in the table may be read and left unused.
  LzwEntry Table[LzwMaxCodes + 1] = {};
  uint64_t BitBuffer = 0;
  unsigned BitCount = 0;
  unsigned Width = 0;
  unsigned MinCodeSize = 0;
  unsigned Clear = 0;
  // The entry the next code adds; the end code's while no code came since
  // the last clear, so that the first code adds none; LzwMaxCodes when the
  // table is full.
  unsigned Next = 0;
  unsigned GrowAt = 0;       // the width grows once Next reaches it; full at 12 bits
  LzwEntry Previous = 0;     // the previous code's entry
  LzwState State = LzwState::Decoding;
  uint64_t Pixels = 0;
  uint64_t Expected = 0;
  uint64_t Threshold = 0;  // Pixels reaching it marks the first superfluous one
  unsigned ColourCount = 0;
  uint16_t Largest = 0;
  unsigned ColourFinding = LzwMaxFindings;  // its index, once noted
  uint64_t SuperfluousOffset = 0;
  uint64_t AfterEndOffset = 0;  // the first data byte after the end code
  uint64_t DataEnd = 0;         // the offset just past the last byte fed
  LzwResult Result;             // built as decoding goes
};

// minCodeSizeOffset is the offset of the minimum code size byte;
// colourCount the entries of the colour table in force (0: none, no check).
void StartLzwCheck(LzwCheck& check, uint8_t minCodeSize,
                   uint64_t expectedPixels, unsigned colourCount,
                   uint64_t minCodeSizeOffset);
void FeedLzwCheck(LzwCheck& check, const uint8_t* data, size_t size,
                  uint64_t offsetOfFirstByte);
// Once per image. cutByEndOfFile: the chain ended at the end of the file
// rather than at its 0 length byte, which turns missing pixels into
// DataCutByEndOfFile. The result lives in the check until the next start.
const LzwResult& FinishLzwCheck(LzwCheck& check, bool cutByEndOfFile);
