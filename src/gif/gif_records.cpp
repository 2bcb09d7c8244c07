#include "gif/gif_records.h"

#include "gif/byte_reader.h"
#include "platform/platform.h"
#include "report/field_format.h"
#include "run/run_context.h"

namespace {

// A colour table of 2 to the power `bits` entries of three bytes.
size_t ColourTableSize(unsigned bits) { return size_t{3} << bits; }

}  // namespace

void ReadHeader(RunContext& run) {
  ScanState& scan = run.Scan;
  for (uint8_t& byte : scan.Signature) byte = NextByte(run);
  SkipBytes(run, 3);  // the version: any is accepted
  scan.ScreenWidth = NextWord(run);
  scan.ScreenHeight = NextWord(run);
  uint8_t packed = NextByte(run);
  scan.GlobalMap = (packed & 0x80) != 0;
  scan.BitsPerPixel = static_cast<uint8_t>((packed & 7) + 1);
  SkipBytes(run, 2);  // background colour index, pixel aspect ratio
  if (scan.GlobalMap) SkipBytes(run, ColourTableSize(scan.BitsPerPixel));
}

bool IsGif(const ScanState& scan) {
  return scan.Signature[0] == 'G' && scan.Signature[1] == 'I' &&
         scan.Signature[2] == 'F';
}

void ReadImageDescriptor(RunContext& run) {
  ScanState& scan = run.Scan;
  ++scan.ImageCount;
  scan.ImageLeft = NextWord(run);
  scan.ImageTop = NextWord(run);
  scan.ImageWidth = NextWord(run);
  scan.ImageHeight = NextWord(run);
  uint8_t packed = NextByte(run);
  scan.Interlaced = (packed & 0x40) != 0;
  scan.LocalMap = (packed & 0x80) != 0;
  if (scan.LocalMap) SkipBytes(run, ColourTableSize((packed & 7) + 1));
}

uint64_t SkipSubBlocks(RunContext& run) {
  ByteReader& reader = run.Reader;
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
    uint8_t length = NextByte(run);
    SkipBytes(run, length);
    total += length;
    if (length == 0 || AtEnd(reader)) return total;
  }
}

void SkipExtension(RunContext& run) {
  uint8_t functionCode = NextByte(run);
  SkipSubBlocks(run);
  ReportExtension(run, functionCode);
}

void ReportExtension(RunContext& run, uint8_t functionCode) {
  Platform& dos = run.Dos;
  WriteLineEnd(dos);
  WriteText(dos, "Extension Block Function Code: ");
  WriteText(dos, RightJustify(functionCode, 0));
  WriteText(dos, " Requested.");
  WriteLineEnd(dos);
  CheckIoError(dos);
}
