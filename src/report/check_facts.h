#pragma once
// What --check found: per image, per file and for the whole run. Plain
// values made by the walk, so that every form of the report can tell them
// without knowing how the images were decoded.

#include <cstdint>
#include <string_view>

enum class CheckSeverity : uint8_t { Error, Warning };

// Each kind says what its Count holds; kinds marked "no count" leave it 0.
enum class CheckKind : uint8_t {
  // Of an image.
  BadCode,              // the code beyond the next free table entry
  PixelsMissing,        // the pixels missing when the data or an end code ended it
  UnusableCodeSize,     // the minimum code size (12 and above)
  CutInData,            // the pixels missing when the file ended inside the data
  NoEndCode,            // no count
  BytesAfterEndCode,    // the data bytes after the end code
  PixelsSuperfluous,    // the pixels beyond width x height
  IndexBeyondTable,     // the largest colour index
  CodeSizeOutOfRange,   // the minimum code size (0, 1, 9 to 11)
  OutsideScreen,        // no count
  EmptyImage,           // no count
  NoColorTable,         // no count
  CutAfterData,         // no count
  // Of a file.
  StrayByte,            // the bytes where a block should begin
  CutInHeader,          // no count
  CutInScreenDescriptor, // no count
  CutInColorTable,      // no count
  CutBeforeImage,       // no count
  NoTrailer,            // no count
  NoImages,             // no count
  BytesAfterTrailer,    // the bytes after the trailer
  NotGif,               // no count
};

// Where a finding shows when that is not the same for every finding of
// its kind.
enum class CheckPlace : uint8_t {
  Usual,
  EndCode,     // PixelsMissing: an end code came before the last pixel
  Descriptor,  // CutInData: the end of the file cut the image's size from
               // its descriptor, so the pixels missing are not known
};

struct CheckFinding {
  CheckKind Kind = CheckKind::PixelsMissing;
  CheckSeverity Severity = CheckSeverity::Error;
  CheckPlace Place = CheckPlace::Usual;
  uint64_t Offset = 0;  // in the file, of the byte where it shows
  uint64_t Count = 0;
};

// Beyond these a list keeps counting but keeps no more; with the findings
// the walk can make, neither is ever reached.
constexpr unsigned ImageFindingLimit = 10;
constexpr unsigned FileFindingLimit = 4;

// A bounded list of findings with its counts.
template <unsigned Limit>
struct CheckFindings {
  unsigned Count = 0;  // kept
  bool Truncated = false;
  uint64_t Errors = 0;
  uint64_t Warnings = 0;
  CheckFinding Items[Limit];
};

template <unsigned Limit>
void AddFinding(CheckFindings<Limit>& list, const CheckFinding& finding) {
  if (finding.Severity == CheckSeverity::Error) {
    ++list.Errors;
  } else {
    ++list.Warnings;
  }
  if (list.Count == Limit) {
    list.Truncated = true;
    return;
  }
  list.Items[list.Count++] = finding;
}

// One image's data decoded to its end.
struct ImageCheck {
  uint64_t Pixels = 0;    // decoded, superfluous ones included
  uint64_t Expected = 0;  // width x height
  bool EndCode = false;
  uint64_t BytesAfterEndCode = 0;
  bool HasLargestIndex = false;  // some pixel was decoded
  uint16_t LargestIndex = 0;
  CheckFindings<ImageFindingLimit> Findings;  // in the order of their offsets
};

// What a file holds beyond its images: a GIF file's stray bytes and its
// end, or what a file that is no GIF is.
struct FileCheck {
  bool Gif = true;
  std::string_view FormatKey = "gif";  // "png", "jpeg", ... "unknown"
  std::string_view FormatName;         // of a file that is no GIF
  CheckFindings<FileFindingLimit> Findings;
  // Of the file's images and its own findings together.
  uint64_t Errors = 0;
  uint64_t Warnings = 0;
};

// The run's totals, for the summary.
struct CheckTotals {
  uint64_t GifFiles = 0;
  uint64_t Directories = 0;  // whose listing was reported
  uint64_t WithErrors = 0;
  uint64_t WithWarnings = 0;
  uint64_t NotGif = 0;
  // Listed files that could not be opened or read, with or without a
  // check: they have no findings, and count here alone.
  uint64_t NotRead = 0;
};
