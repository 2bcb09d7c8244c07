#pragma once
// The report as JSON Lines: one object a line, in the order the table
// writes its entries. Reached through report.h once the run has chosen
// this form.

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/output.h"
#include "report/gif_facts.h"

// Beyond these a file's line leaves the rest out and says so: the held
// extension objects are at most this many bytes of text, the bad codes at
// most this many offsets. Their counts always count all.
constexpr size_t JsonExtensionTextLimit = 4 * 1024 * 1024;
constexpr uint64_t JsonBadCodeLimit = 10000;

// What the JSON form holds of the file whose line is open: the images go
// out as they come, while the extensions and bad codes, which the line
// lists after them, wait here, each up to a limit so that memory stays flat
// however many blocks a file has.
struct JsonReport {
  explicit JsonReport(Output& out) : Out(out) {}

  Output& Out;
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

// The calls of report.h, for JSON Lines.
void ReportDirectoryStart(JsonReport& json, std::string_view path);
void ReportFileCount(JsonReport& json, uint64_t count);
void ReportDirectoryEnd(JsonReport& json);
void ReportNonGifFile(JsonReport& json, const ListedFile& file);
void ReportGifFile(JsonReport& json, const ListedFile& file, const GifFacts& facts);
void ReportExtension(JsonReport& json, const ExtensionFacts& extension);
void ReportImageStart(JsonReport& json, const GifFacts& facts);
void ReportImage(JsonReport& json, const GifFacts& facts);
void ReportBadCode(JsonReport& json, uint64_t offset);
void ReportGifFileEnd(JsonReport& json, const GifFacts& facts);
void ReportInvalidDirectory(JsonReport& json, std::string_view shownDirectory);
void ReportNoMemoryForList(JsonReport& json);
void ReportFailure(JsonReport& json, std::string_view path, std::string_view message);
void ReportRunEnd(JsonReport& json);
