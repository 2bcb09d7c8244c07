#include "gif/walk_check.h"

#include <algorithm>
#include <cerrno>
#include <new>

#include "gif/format_sniff.h"
#include "platform/end_run.h"

LzwCheck* AllocateLzwCheck(RunIo& io) {
  void* block = io.Services.Allocate(sizeof(LzwCheck));
  if (block == nullptr) EndRunFatal(PendingIoError{ENOMEM, "LZW checker"});
  return new (block) LzwCheck();
}

void ReleaseLzwCheck(RunIo& io, LzwCheck*& check) {
  if (check == nullptr) return;
  check->~LzwCheck();
  io.Services.Release(check);
  check = nullptr;
}

namespace {

CheckFinding Finding(CheckKind kind, CheckSeverity severity, uint64_t offset,
                     uint64_t count = 0) {
  CheckFinding finding;
  finding.Kind = kind;
  finding.Severity = severity;
  finding.Offset = offset;
  finding.Count = count;
  return finding;
}

CheckKind KindOf(LzwFindingKind kind) {
  switch (kind) {
    case LzwFindingKind::CodeBeyondTable: return CheckKind::BadCode;
    case LzwFindingKind::PixelsMissing: return CheckKind::PixelsMissing;
    case LzwFindingKind::MinCodeSizeUnusable: return CheckKind::UnusableCodeSize;
    case LzwFindingKind::DataCutByEndOfFile: return CheckKind::CutInData;
    case LzwFindingKind::NoEndCode: return CheckKind::NoEndCode;
    case LzwFindingKind::BytesAfterEndCode: return CheckKind::BytesAfterEndCode;
    case LzwFindingKind::PixelsSuperfluous: return CheckKind::PixelsSuperfluous;
    case LzwFindingKind::ColourIndexBeyondTable: return CheckKind::IndexBeyondTable;
    case LzwFindingKind::MinCodeSizeUnusual: return CheckKind::CodeSizeOutOfRange;
  }
  return CheckKind::BadCode;
}

// The entries of the colour table in force: the local one, else the
// global one; 0 for none.
unsigned ColoursInForce(const GifFacts& facts) {
  if (facts.LocalMap) return 1u << facts.LocalBits;
  if (facts.GlobalMap) return 1u << facts.BitsPerPixel;
  return 0;
}

void AddDescriptorFindings(ImageCheck& image, const GifFacts& facts,
                           uint64_t separator) {
  auto& found = image.Findings;
  if (uint32_t{facts.ImageLeft} + facts.ImageWidth > facts.ScreenWidth ||
      uint32_t{facts.ImageTop} + facts.ImageHeight > facts.ScreenHeight) {
    AddFinding(found, Finding(CheckKind::OutsideScreen, CheckSeverity::Warning, separator));
  }
  if (facts.ImageWidth == 0 || facts.ImageHeight == 0) {
    AddFinding(found, Finding(CheckKind::EmptyImage, CheckSeverity::Warning, separator));
  }
  if (ColoursInForce(facts) == 0) {
    AddFinding(found, Finding(CheckKind::NoColorTable, CheckSeverity::Warning, separator));
  }
}

void TakeLzwResult(ImageCheck& image, const LzwResult& result) {
  image.Pixels = result.Pixels;
  image.EndCode = result.EndCode;
  image.BytesAfterEndCode = result.BytesAfterEndCode;
  // The largest index counts only the codes that began before the last
  // pixel, so an image that expects none has none.
  image.HasLargestIndex = result.Pixels > 0 && result.Expected > 0;
  image.LargestIndex = image.HasLargestIndex ? result.LargestIndex : 0;
  for (unsigned i = 0; i < result.FindingCount; ++i) {
    const LzwFinding& lzw = result.Findings[i];
    CheckFinding finding = Finding(
        KindOf(lzw.Kind),
        lzw.Severity == LzwSeverity::Error ? CheckSeverity::Error : CheckSeverity::Warning,
        lzw.Offset, lzw.Count);
    if (lzw.Kind == LzwFindingKind::PixelsMissing && result.EndCode)
      finding.Place = CheckPlace::EndCode;
    AddFinding(image.Findings, finding);
  }
}

// An image whose descriptor or minimum code size the end of the file cuts:
// no pixel came. The fields past the end read as 0: where the width and
// height are among them, the pixels missing are not known.
void AddCutFinding(ImageCheck& image, uint64_t separator, uint64_t fileSize) {
  bool sizeHeld = separator + 9 <= fileSize;
  if (sizeHeld && image.Expected == 0) {
    // An image of no pixels lacks none of them: only what would follow
    // them is cut, as for an image whose every pixel came.
    AddFinding(image.Findings, Finding(CheckKind::CutAfterData,
                                       CheckSeverity::Warning, fileSize));
    return;
  }
  CheckFinding cut = Finding(CheckKind::CutInData, CheckSeverity::Error,
                             fileSize, image.Expected);
  if (!sizeHeld) cut.Place = CheckPlace::Descriptor;
  AddFinding(image.Findings, cut);
}

void AddToFile(FileFindings& file, const ImageCheck& image) {
  ++file.Images;
  file.Check.Errors += image.Findings.Errors;
  file.Check.Warnings += image.Findings.Warnings;
}

// Where the header's parts end, counted from the file's start: the
// signature and version, then the logical screen descriptor; the global
// colour table follows.
enum : unsigned {
  HeaderEnd = 6,
  ScreenEnd = 13,
};

// The part of the file it ends in, or after, when it ends before its
// first image.
CheckKind CutBeforeImage(const GifFacts& facts, uint64_t fileSize) {
  if (facts.HeaderBytes < HeaderEnd) return CheckKind::CutInHeader;
  if (facts.HeaderBytes < ScreenEnd) return CheckKind::CutInScreenDescriptor;
  uint64_t tableEnd = ScreenEnd + (uint64_t{3} << facts.BitsPerPixel);
  if (facts.GlobalMap && fileSize < tableEnd) return CheckKind::CutInColorTable;
  return CheckKind::CutBeforeImage;
}

}  // namespace

void StartImageCheck(ImageCheck& image, LzwCheck& check, const GifFacts& facts,
                     const ImagePlaces& at) {
  image = ImageCheck{};
  image.Expected = uint64_t{facts.ImageWidth} * facts.ImageHeight;
  AddDescriptorFindings(image, facts, at.Separator);
  StartLzwCheck(check, facts.MinCodeSize, image.Expected, ColoursInForce(facts),
                at.CodeSize);
}

void EndImageCheck(ImageCheck& image, LzwCheck& check, bool terminated,
                   uint64_t fileSize) {
  // The data of a cut chain ends where the file does, also when its last
  // byte was a length byte.
  if (!terminated) FeedLzwCheck(check, nullptr, 0, fileSize);
  const LzwResult& result = FinishLzwCheck(check, !terminated);
  TakeLzwResult(image, result);
  if (!terminated && !result.Failed) {
    AddFinding(image.Findings, Finding(CheckKind::CutAfterData,
                                       CheckSeverity::Warning, fileSize));
  }
}

void CountImageCheck(FileFindings& file, const ImageCheck& image) {
  AddToFile(file, image);
}

uint64_t CheckImage(ByteReader& reader, ChainEnd& end, LzwCheck& check,
                    GifFacts& facts, const ImagePlaces& at, FileFindings& file) {
  ImageCheck& image = facts.Check;
  uint64_t total = 0;
  if (!at.DescriptorWhole) {
    image = ImageCheck{};
    image.Expected = uint64_t{facts.ImageWidth} * facts.ImageHeight;
    total = SkipSubBlocks(reader, end);
    AddCutFinding(image, at.Separator, reader.FileSize);
  } else {
    StartImageCheck(image, check, facts, at);
    total = CheckSubBlocks(reader, end, check);
    EndImageCheck(image, check, end.Terminated, reader.FileSize);
  }
  AddToFile(file, image);
  return total;
}

void CheckSeparatorAtEnd(GifFacts& facts, uint64_t fileSize, FileFindings& file) {
  ImageCheck& image = facts.Check;
  image = ImageCheck{};
  AddCutFinding(image, fileSize - 1, fileSize);
  AddToFile(file, image);
}

void NoteStrayByte(FileFindings& file, uint64_t offset) {
  if (file.StrayBytes++ == 0) file.FirstStray = offset;
}

void EndFileCheck(FileFindings& file, const GifFacts& facts, uint64_t fileSize) {
  auto& found = file.Check.Findings;
  // giflib refuses a file with such a byte, so it is an error.
  if (file.StrayBytes > 0) {
    AddFinding(found, Finding(CheckKind::StrayByte, CheckSeverity::Error,
                              file.FirstStray, file.StrayBytes));
  }
  if (!facts.TrailerReached) {
    // giflib refuses a file that ends before its first image, wherever it
    // ends, so it is an error.
    if (file.Images == 0) {
      AddFinding(found, Finding(CutBeforeImage(facts, fileSize), CheckSeverity::Error,
                                fileSize));
    }
    AddFinding(found, Finding(CheckKind::NoTrailer, CheckSeverity::Warning, fileSize));
  } else {
    uint64_t after = fileSize - facts.BytesAfterTrailer;
    if (file.Images == 0) {
      AddFinding(found, Finding(CheckKind::NoImages, CheckSeverity::Warning, after - 1));
    }
    if (facts.BytesAfterTrailer > 0) {
      AddFinding(found, Finding(CheckKind::BytesAfterTrailer, CheckSeverity::Warning,
                                after, facts.BytesAfterTrailer));
    }
  }
  file.Check.Errors += found.Errors;
  file.Check.Warnings += found.Warnings;
}

FileCheck NonGifCheck(const ByteReader& reader) {
  // The header's reading takes less than the first request, which starts
  // the buffer at the file's first byte.
  size_t count = reader.BufferOffset == 0 ? std::min(reader.NumRead, SniffBytes) : 0;
  FileFormat format = SniffFormat(reader.ReadBuffer, count);
  FileCheck check;
  check.Gif = false;
  check.FormatKey = FormatKey(format);
  check.FormatName = FormatName(format);
  AddFinding(check.Findings, Finding(CheckKind::NotGif, CheckSeverity::Warning, 0));
  check.Warnings = check.Findings.Warnings;
  return check;
}
