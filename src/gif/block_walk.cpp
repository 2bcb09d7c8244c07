#include "gif/block_walk.h"

#include "gif/gif_records.h"

namespace {

constexpr uint8_t ExtensionIntroducer = '!';
constexpr uint8_t ImageSeparator = ',';
constexpr uint8_t Trailer = ';';

void WalkImage(ByteReader& reader, Report& report, GifFacts& facts) {
  ReportImageStart(report, facts);
  ReadImageDescriptor(reader, facts);
  NextByte(reader);  // the LZW minimum code size
  facts.ImageLZW = SkipSubBlocks(reader);
  ReportImage(report, facts);
  facts.FileLZW += facts.ImageLZW;
}

}  // namespace

bool WalkFile(ByteReader& reader, Report& report, const ListedFile& file,
              DetailLevel level) {
  // What the report shows of a file comes from that file alone: a file
  // without images must not show the image of an earlier one.
  GifFacts facts;
  ReadHeader(reader, facts);
  if (!IsGif(facts)) {
    ReportNonGifFile(report, file);
    return false;
  }
  ReportGifFile(report, file, facts);

  // Even Limited reads this byte; it still lies inside its one request.
  uint8_t blockCode = NextByte(reader);
  // A block whose introducer is the file's last byte is not dispatched.
  while (blockCode != Trailer && !AtEnd(reader) &&
         level != DetailLevel::Limited) {
    if (blockCode == ExtensionIntroducer) {
      ReportExtension(report, SkipExtension(reader));
    } else if (blockCode == ImageSeparator) {
      WalkImage(reader, report, facts);
    } else {
      ReportBadCode(report);
    }
    blockCode = NextByte(reader);
  }
  ReportGifFileEnd(report, facts);
  return true;
}
