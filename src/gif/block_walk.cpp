#include "gif/block_walk.h"

#include <string_view>

#include "gif/byte_reader.h"
#include "gif/gif_records.h"
#include "platform/platform.h"
#include "report/report_layout.h"
#include "run/run_context.h"

namespace {

constexpr uint8_t ExtensionIntroducer = '!';
constexpr uint8_t ImageSeparator = ',';
constexpr uint8_t Trailer = ';';

constexpr std::string_view ImageTableHeader =
    "\n"
    "            Image Data  #  Left+  Top+  Horz  Vert  Local  Lace  LZW Bytes\n"
    "                       --  -----  ----  ----  ----  -----  ----  ---------\n";

constexpr std::string_view BadCodeWarning =
    "Bad Code in file - Possibly Corrupt !";

// What the report shows of a file comes from that file alone: a file
// without images must not show the image of an earlier one.
void StartGifFile(ScanState& scan) {
  scan.ImageCount = 0;
  scan.ImageLeft = 0;
  scan.ImageTop = 0;
  scan.ImageWidth = 0;
  scan.ImageHeight = 0;
  scan.Interlaced = false;
  scan.LocalMap = false;
  scan.ImageLZW = 0;
  scan.FileLZW = 0;
}

void ScanImage(RunContext& run) {
  ScanState& scan = run.Scan;
  bool extensive = run.Set.Level == DetailLevel::Extensive;
  // Until an image of the file has data, each image gets the table header.
  if (scan.FileLZW == 0 && extensive) WriteText(run.Dos, ImageTableHeader);
  ReadImageDescriptor(run);
  NextByte(run);  // the LZW minimum code size
  scan.ImageLZW = SkipSubBlocks(run);
  if (extensive) PrintImageLine(run);
  scan.FileLZW += scan.ImageLZW;
}

}  // namespace

bool ScanFile(RunContext& run) {
  if (!IsGif(run.Scan)) return false;
  StartGifFile(run.Scan);
  PrintFileLine(run);
  ++run.Pass.GifFiles;

  // Even Limited reads this byte; it still lies inside its one request.
  uint8_t blockCode = NextByte(run);
  // A block whose introducer is the file's last byte is not dispatched.
  while (blockCode != Trailer && !AtEnd(run.Reader) &&
         run.Set.Level != DetailLevel::Limited) {
    if (blockCode == ExtensionIntroducer) {
      SkipExtension(run);
    } else if (blockCode == ImageSeparator) {
      ScanImage(run);
    } else {
      WriteText(run.Dos, BadCodeWarning);
    }
    blockCode = NextByte(run);
  }
  PrintFileSummary(run);
  return true;
}
