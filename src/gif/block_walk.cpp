#include "gif/block_walk.h"

#include <optional>

#include "gif/frame_checks.h"
#include "gif/gif_records.h"
#include "gif/walk_check.h"
#include "platform/break_flag.h"

namespace {

constexpr uint8_t ExtensionIntroducer = '!';
constexpr uint8_t ImageSeparator = ',';
constexpr uint8_t Trailer = ';';

// Bytes have been read past the end: the file ended inside what was read.
bool ReadPastEnd(const ByteReader& reader) {
  return Offset(reader) > reader.FileSize;
}

// Where the walk's facts go: to the report, or through the frame checks'
// order where a file's images are checked on their threads.
struct WalkReport {
  ReportContext& Report;
  FrameOrder* Order = nullptr;

  void ImageStart(const GifFacts& facts) {
    if (Order != nullptr) return Order->ImageStart(facts);
    Report.Writer->ReportImageStart(facts);
  }
  void Image(const GifFacts& facts) {
    if (Order != nullptr) return Order->Image(facts);
    Report.Writer->ReportImage(facts);
  }
  void Extension(ExtensionFacts& ext) {
    if (Order != nullptr) return Order->Extension(ext);
    Report.Writer->ReportExtension(ext);
  }
  void BadCode(uint64_t offset) {
    if (Order != nullptr) return Order->BadCode(offset);
    Report.Writer->ReportBadCode(offset);
  }
};

void WalkImage(ByteReader& reader, WalkReport& report, GifFacts& facts,
               LzwCheck* check, FileFindings& file) {
  ImagePlaces at;
  at.Separator = Offset(reader) - 1;
  report.ImageStart(facts);
  ReadImageDescriptor(reader, facts);
  at.CodeSize = Offset(reader);
  facts.MinCodeSize = NextByte(reader);
  facts.MinCodeSizeRead = !ReadPastEnd(reader);
  facts.ImageControl = facts.NextControl;
  facts.NextControl = ControlFacts{};
  at.DescriptorWhole = !ReadPastEnd(reader);
  if (!at.DescriptorWhole) facts.Truncated = true;
  ChainEnd end;
  if (check == nullptr) {
    facts.ImageLZW = SkipSubBlocks(reader, end);
  } else if (report.Order != nullptr) {
    facts.ImageLZW = report.Order->CheckChain(reader, end, *check, facts, at);
  } else {
    facts.ImageLZW = CheckImage(reader, end, *check, facts, at, file);
  }
  facts.ImageLZWPresent = facts.ImageLZW - end.Missing;
  if (!end.Terminated) facts.Truncated = true;
  report.Image(facts);
  facts.FileLZW += facts.ImageLZW;
}

// Blocks takes the label alone; the other facts are read only at
// BlockDetails.
void WalkExtension(ByteReader& reader, WalkReport& report, GifFacts& facts,
                   WalkDepth depth) {
  uint64_t offset = Offset(reader) - 1;
  if (depth != WalkDepth::BlockDetails) {
    ExtensionFacts ext;
    ext.Label = SkipExtension(reader);
    ext.Offset = offset;
    report.Extension(ext);
    return;
  }
  ExtensionFacts ext = ReadExtension(reader);
  ext.Offset = offset;
  if (!ext.Terminated) facts.Truncated = true;
  if (ext.Label == ControlLabel) facts.NextControl = ext.Control;
  // Plain text is drawn like an image and takes the control before it.
  if (ext.Label == PlainTextLabel) facts.NextControl = ControlFacts{};
  if (ext.LoopCount >= 0 && facts.LoopCount < 0) facts.LoopCount = ext.LoopCount;
  report.Extension(ext);
}

void WalkEnd(const ByteReader& reader, uint8_t blockCode, GifFacts& facts) {
  if (blockCode == Trailer) {
    facts.TrailerReached = true;
    uint64_t at = Offset(reader);
    facts.BytesAfterTrailer = reader.FileSize > at ? reader.FileSize - at : 0;
  } else if (!ReadPastEnd(reader) &&
             (blockCode == ExtensionIntroducer || blockCode == ImageSeparator)) {
    facts.Truncated = true;  // the introducer is the file's last byte
  }
}

// With --check, a separator that is the file's last byte begins an image
// cut in its descriptor, just as one the file holds a byte more of does.
// The walk counts no image there, and the report without the check says
// so; so that the check adds nothing but its findings, the image's facts
// are made apart from the file's.
void WalkSeparatorAtEnd(ReportContext& report, const GifFacts& facts,
                        uint64_t fileSize, FileFindings& file) {
  GifFacts image;
  image.ImageCount = facts.ImageCount + 1;
  image.ImageControl = facts.NextControl;
  CheckSeparatorAtEnd(image, fileSize, file);
  report.Writer->ReportSeparatorAtEnd(image);
}

// Every block from the one after the header up to the trailer or the end
// of the file; returns the code of the block it stopped at.
uint8_t WalkBlocks(ByteReader& reader, WalkReport& report, GifFacts& facts,
                   WalkDepth depth, LzwCheck* check, FileFindings& findings) {
  // Even HeaderOnly reads this byte; it still lies inside its one request.
  uint8_t blockCode = NextByte(reader);
  // A block whose introducer is the file's last byte is not dispatched.
  while (blockCode != Trailer && !AtEnd(reader) &&
         depth != WalkDepth::HeaderOnly) {
    if (blockCode == ExtensionIntroducer) {
      WalkExtension(reader, report, facts, depth);
    } else if (blockCode == ImageSeparator) {
      WalkImage(reader, report, facts, check, findings);
    } else {
      report.BadCode(Offset(reader) - 1);
      if (check != nullptr) NoteStrayByte(findings, Offset(reader) - 1);
    }
    if (reader.Io.Target == OutputChoice::Held) {
      ForeseeHeldReport(reader.Io, report.Report.Writer->TextKept(), Offset(reader),
                        reader.FileSize);
    }
    blockCode = NextByte(reader);
  }
  return blockCode;
}

}  // namespace

bool WalkFile(ByteReader& reader, ReportContext& report, const ListedFile& file,
              WalkDepth depth, LzwCheck* check, FrameChecks* frames) {
  // What the report shows of a file comes from that file alone: a file
  // without images must not show the image of an earlier one.
  GifFacts facts;
  ReadHeader(reader, facts);
  if (!IsGif(facts)) {
    if (check != nullptr) ReportFileCheck(report, file, NonGifCheck(reader));
    report.Writer->ReportNonGifFile(file);
    return false;
  }
  facts.Truncated = ReadPastEnd(reader);
  report.Writer->ReportGifFile(file, facts);

  FileFindings findings;
  std::optional<FrameOrder> order;
  if (check != nullptr && frames != nullptr && reader.Io.Target != OutputChoice::Held &&
      FileWorthFrames(*frames, reader.FileSize)) {
    order.emplace(*frames, report, findings);
  }
  WalkReport to{report, order ? &*order : nullptr};
  uint8_t blockCode = 0;
  try {
    blockCode = WalkBlocks(reader, to, facts, depth, check, findings);
  } catch (...) {
    // What the walk found before the end goes to the report first, as it
    // would have without the threads; a break or a failed write that this
    // brings ends the run before the file's own failure, as at the request
    // that the walk alone would have made after it.
    if (order) {
      order->Flush();
      CheckBreak();
      CheckIoError(reader.Io);
    }
    throw;
  }
  if (order) order->Flush();
  WalkEnd(reader, blockCode, facts);
  if (check != nullptr) {
    if (blockCode == ImageSeparator && Offset(reader) == reader.FileSize) {
      WalkSeparatorAtEnd(report, facts, reader.FileSize, findings);
    }
    EndFileCheck(findings, facts, reader.FileSize);
    ReportFileCheck(report, file, findings.Check);
  }
  report.Writer->ReportGifFileEnd(facts);
  return true;
}
