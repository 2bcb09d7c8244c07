#pragma once
// The report as the rest of the run sees it: facts handed over in the order
// they are found, each turned into report text here. The report has two
// forms, the table and JSON Lines (json_report.h); each call branches to
// the form in use, and the directory pass and the block walk stay as they
// are.

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/output.h"
#include "report/detail_level.h"
#include "report/gif_facts.h"

enum class ReportForm : uint8_t { Table, Json };

// What the JSON form holds of the file whose line is open: the images go
// out as they come, while the extensions and bad codes, which the line
// lists after them, wait here, each up to a limit so that memory stays flat
// however many blocks a file has.
struct JsonHeld {
  std::string Directory;     // the path of the directory being reported
  bool LineOpen = false;     // a file's line is written up to its images
  uint64_t Images = 0;       // written so far on the open line
  std::string Extensions;    // the objects of the "extensions" array
  uint64_t ExtensionCount = 0;
  bool ExtensionsTruncated = false;
  std::string BadCodes;      // the offsets of the "bad_codes" array
  uint64_t BadCodeCount = 0;
  // Kept from object to object so that a line costs no allocation.
  std::string Line;
  std::string Path;
};

struct ReportContext {
  explicit ReportContext(Output& out) : Out(out) {}

  Output& Out;
  DetailLevel Level = DetailLevel::Limited;
  ReportForm Form = ReportForm::Table;
  // The files of the directory being reported so far.
  int64_t GifFiles = 0;
  int64_t NonGifFiles = 0;
  JsonHeld Json;
};

// Whether the walk reads what an extension holds (its fields, identifier,
// text) rather than its label alone.
inline bool WantsBlockDetails(const ReportContext& report) {
  return report.Form == ReportForm::Json;
}

// A directory: its heading before its list is built, then the number of
// files the list holds, and its close after the last file.
void ReportDirectoryStart(ReportContext& report, std::string_view path);
void ReportFileCount(ReportContext& report, uint64_t count);
void ReportDirectoryEnd(ReportContext& report);

// A listed file that is not a GIF file.
void ReportNonGifFile(ReportContext& report, const ListedFile& file);
// A GIF file whose header has been read, before its blocks are walked.
void ReportGifFile(ReportContext& report, const ListedFile& file,
                   const GifFacts& facts);
// The blocks of a GIF file, as the walk meets them.
void ReportExtension(ReportContext& report, const ExtensionFacts& extension);
void ReportImageStart(ReportContext& report, const GifFacts& facts);
void ReportImage(ReportContext& report, const GifFacts& facts);
// A byte at `offset` where a block should begin and none does.
void ReportBadCode(ReportContext& report, uint64_t offset);
// The walk is over: the trailer, the end of the file, or Limited.
void ReportGifFileEnd(ReportContext& report, const GifFacts& facts);

// The two refusals that are part of the report: the directory as the user
// typed it, as the table shows it, and why it could not be entered.
void ReportInvalidDirectory(ReportContext& report, std::string_view typedDirectory,
                            std::string_view shownDirectory,
                            std::string_view reason);
void ReportNoMemoryForList(ReportContext& report);

// A failure that gets a note on the console: the table leaves it to the
// note, JSON Lines also writes it as an object.
void ReportFailure(ReportContext& report, std::string_view path,
                   std::string_view message);
// The run ends, normally or not: the table's last line end; JSON Lines
// closes a file's line that a failure or a break left open.
void ReportRunEnd(ReportContext& report);
