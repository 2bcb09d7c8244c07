#include "gif/gif_records.h"

namespace {

// A colour table of 2 to the power `bits` entries of three bytes.
size_t ColourTableSize(unsigned bits) { return size_t{3} << bits; }

}  // namespace

void ReadHeader(ByteReader& reader, GifFacts& facts) {
  for (uint8_t& byte : facts.Signature) byte = NextByte(reader);
  SkipBytes(reader, 3);  // the version: any is accepted
  facts.ScreenWidth = NextWord(reader);
  facts.ScreenHeight = NextWord(reader);
  uint8_t packed = NextByte(reader);
  facts.GlobalMap = (packed & 0x80) != 0;
  facts.BitsPerPixel = static_cast<uint8_t>((packed & 7) + 1);
  SkipBytes(reader, 2);  // background colour index, pixel aspect ratio
  if (facts.GlobalMap) SkipBytes(reader, ColourTableSize(facts.BitsPerPixel));
}

bool IsGif(const GifFacts& facts) {
  return facts.Signature[0] == 'G' && facts.Signature[1] == 'I' &&
         facts.Signature[2] == 'F';
}

void ReadImageDescriptor(ByteReader& reader, GifFacts& facts) {
  ++facts.ImageCount;
  facts.ImageLeft = NextWord(reader);
  facts.ImageTop = NextWord(reader);
  facts.ImageWidth = NextWord(reader);
  facts.ImageHeight = NextWord(reader);
  uint8_t packed = NextByte(reader);
  facts.Interlaced = (packed & 0x40) != 0;
  facts.LocalMap = (packed & 0x80) != 0;
  if (facts.LocalMap) SkipBytes(reader, ColourTableSize((packed & 7) + 1));
}

uint64_t SkipSubBlocks(ByteReader& reader) {
  uint64_t total = 0;
  for (;;) {
    // Image data is nearly all sub-blocks that lie, with the length byte
    // after them, among the bytes delivered: those are passed over here,
    // without a call per sub-block, and never reach the end of the file.
    // The last sub-block of a chain or of a buffer takes the path below.
    while (reader.Pos < reader.NumRead) {
      size_t length = reader.ReadBuffer[reader.Pos];
      if (length == 0 || reader.Pos + 1 + length >= reader.NumRead) break;
      reader.Pos += 1 + length;
      total += length;
    }
    uint8_t length = NextByte(reader);
    SkipBytes(reader, length);
    total += length;
    if (length == 0 || AtEnd(reader)) return total;
  }
}

uint8_t SkipExtension(ByteReader& reader) {
  uint8_t functionCode = NextByte(reader);
  SkipSubBlocks(reader);
  return functionCode;
}
