/*
 * Finds each image's compressed data in a GIF and runs the LZW checker over it. ImagesIn walks the
 * blocks with a Cursor and notes where each sub-block lies, copying none of the data. CheckImage
 * therefore needs the same file string again, and turns those offsets into pointers and into the
 * positions it passes to the checker. Describe puts the checker's result into words.
 */
#include "support/image_data.h"

#include <algorithm>

namespace {

struct Cursor {
  const std::string& File;
  size_t Pos = 0;
  // Pos may lie beyond the end after a jump over a colour table, so that is tested first;
  // otherwise the subtraction would wrap to a huge number.
  bool Has(size_t count) const {
    return Pos <= File.size() && File.size() - Pos >= count;
  }
  uint8_t Byte(size_t at) const { return static_cast<uint8_t>(File[at]); }
};

// The low three bits n stand for 2 to the power n + 1 entries: 0 gives 2, 7 gives 256.
unsigned TableEntries(uint8_t packed) { return 2u << (packed & 7); }

// Passes the chain at the cursor; false when the end of the file cuts it.
bool SkipChain(Cursor& at, std::vector<DataBlock>* blocks) {
  for (;;) {
    if (!at.Has(1)) return false;
    size_t length = at.Byte(at.Pos++);
    if (length == 0) return true;
    DataBlock block;
    block.Offset = at.Pos;
    block.Length = length;
    // With a length byte of 5 and 3 bytes left, Present is 3; the block is still recorded before
    // the chain is reported as cut.
    block.Present = std::min(length, at.File.size() - at.Pos);
    if (blocks) blocks->push_back(block);
    at.Pos += block.Present;
    if (block.Present < length) return false;
  }
}

}  // namespace

std::vector<ImageData> ImagesIn(const std::string& file) {
  std::vector<ImageData> images;
  Cursor at{file};
  // The signature and screen descriptor take 13 bytes. Only the letters GIF are compared, not the
  // version after them.
  if (!at.Has(13) || file.compare(0, 3, "GIF") != 0) return images;
  uint8_t screen = at.Byte(10);
  unsigned global = (screen & 0x80) ? TableEntries(screen) : 0;
  // Not checked against the file size here: if the global table is cut, the loop's Has fails and
  // the list stays empty.
  at.Pos = 13 + 3 * size_t{global};
  while (at.Has(1)) {
    uint8_t introducer = at.Byte(at.Pos++);
    if (introducer == '!') {
      if (!at.Has(1)) break;
      ++at.Pos;
      if (!SkipChain(at, nullptr)) break;
    } else if (introducer == ',') {
      if (!at.Has(9)) break;
      ImageData image;
      // Sizes are little-endian after the left and top positions: bytes 0x2C 0x01 give 300.
      image.Width = at.Byte(at.Pos + 4) | at.Byte(at.Pos + 5) << 8;
      image.Height = at.Byte(at.Pos + 6) | at.Byte(at.Pos + 7) << 8;
      uint8_t packed = at.Byte(at.Pos + 8);
      at.Pos += 9;
      // A local table replaces the global one entirely, even when it is smaller.
      image.ColourCount = global;
      if (packed & 0x80) {
        image.ColourCount = TableEntries(packed);
        if (!at.Has(3 * size_t{image.ColourCount})) break;
        at.Pos += 3 * size_t{image.ColourCount};
      }
      if (!at.Has(1)) break;
      image.MinCodeSizeOffset = at.Pos;
      image.MinCodeSize = at.Byte(at.Pos++);
      // An image whose data is cut is kept, unlike one cut earlier, because the checker can still
      // judge the bytes present.
      image.CutByEndOfFile = !SkipChain(at, &image.Blocks);
      images.push_back(image);
      if (image.CutByEndOfFile) break;
    } else {
      break;
    }
  }
  return images;
}

const LzwResult& CheckImage(LzwCheck& check, const std::string& file,
                            const ImageData& image, FeedMode mode) {
  StartLzwCheck(check, image.MinCodeSize,
                uint64_t{image.Width} * image.Height, image.ColourCount,
                image.MinCodeSizeOffset);
  const uint8_t* bytes = reinterpret_cast<const uint8_t*>(file.data());
  for (const DataBlock& block : image.Blocks) {
    // Only the last block of a chain can be short, so stopping here drops that one block alone.
    if (mode == FeedMode::WholeBlocks && block.Present < block.Length) break;
    // Codes are not aligned to bytes, so this mode makes the checker carry unfinished codes from
    // call to call.
    if (mode == FeedMode::BytePieces) {
      for (size_t i = 0; i < block.Present; ++i)
        FeedLzwCheck(check, bytes + block.Offset + i, 1, block.Offset + i);
    } else {
      FeedLzwCheck(check, bytes + block.Offset, block.Present, block.Offset);
    }
  }
  return FinishLzwCheck(check, image.CutByEndOfFile);
}

namespace {

const char* KindName(LzwFindingKind kind) {
  switch (kind) {
    case LzwFindingKind::CodeBeyondTable: return "code beyond table";
    case LzwFindingKind::PixelsMissing: return "pixels missing";
    case LzwFindingKind::MinCodeSizeUnusable: return "min code size unusable";
    case LzwFindingKind::DataCutByEndOfFile: return "data cut by end of file";
    case LzwFindingKind::NoEndCode: return "no end code";
    case LzwFindingKind::BytesAfterEndCode: return "bytes after end code";
    case LzwFindingKind::PixelsSuperfluous: return "pixels superfluous";
    case LzwFindingKind::ColourIndexBeyondTable: return "colour index beyond table";
    case LzwFindingKind::MinCodeSizeUnusual: return "min code size unusual";
  }
  return "?";
}

}  // namespace

// A 4 x 4 image lacking four pixels might read "12/16 pixels, end code at 40; error pixels missing
// at 40 (4)".
std::string Describe(const LzwResult& result) {
  std::string text = std::to_string(result.Pixels) + "/" +
                     std::to_string(result.Expected) + " pixels";
  if (result.EndCode)
    text += ", end code at " + std::to_string(result.EndCodeOffset);
  for (unsigned i = 0; i < result.FindingCount; ++i) {
    const LzwFinding& finding = result.Findings[i];
    text += finding.Severity == LzwSeverity::Error ? "; error " : "; warning ";
    text += KindName(finding.Kind);
    text += " at " + std::to_string(finding.Offset) + " (" +
            std::to_string(finding.Count) + ")";
  }
  return text;
}
